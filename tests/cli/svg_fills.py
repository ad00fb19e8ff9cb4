#!/usr/bin/env python3
"""Reads an SVG file as XML and prints the box of every path filled in one
colour, one line each: left right top bottom. Usage: svg_fills.py FILE RRGGBB
"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def fill_of(style):
    match = re.search(r"fill:rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\)", style or "")
    if not match:
        return None
    return tuple(round(float(part) * 255 / 100) for part in match.groups())


def main():
    path, colour = sys.argv[1], sys.argv[2]
    wanted = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    root = ElementTree.parse(path).getroot()
    if root.tag != "{http://www.w3.org/2000/svg}svg":
        sys.exit("not an SVG document")
    for element in root.iter("{http://www.w3.org/2000/svg}path"):
        if fill_of(element.get("style")) != wanted:
            continue
        numbers = [float(n) for n in re.findall(r"-?[\d.]+", element.get("d", ""))]
        xs, ys = numbers[0::2], numbers[1::2]
        print(f"{min(xs):g} {max(xs):g} {min(ys):g} {max(ys):g}")


if __name__ == "__main__":
    main()
