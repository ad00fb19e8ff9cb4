#!/usr/bin/python3
"""Installs the build into a temporary prefix and checks what a Linux
desktop finds there: the programs, the help file, a desktop entry that
desktop-file-validate accepts without a word, the icon at every size of the
icon theme (and as SVG) with transparent corners, and manual pages that
groff formats without a warning, that give the programs' version and that
name every option the programs' own --help names, and every key the window
takes.

    check-install.py BUILD_DIR"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
faults = []


def fault(message):
    faults.append(message)
    print("FAIL: " + message, flush=True)


def read_png(path):
    """(width, height, rows of RGBA tuples) of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError("not 8-bit RGBA without interlace")
    raw, stride = zlib.decompress(idat), width * 4
    rows, previous, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        previous = line
    return width, height, rows


def check_png(path, size):
    try:
        width, height, rows = read_png(path)
    except (OSError, ValueError) as error:
        fault("%s: %s" % (path, error))
        return
    if (width, height) != (size, size):
        fault("%s is %d x %d, not %d x %d" % (path, width, height, size, size))
        return
    for x, y in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
        if rows[y][x][3] != 0:
            fault("%s: the corner (%d, %d) is not transparent" % (path, x, y))
    opaque = sum(1 for row in rows for pixel in row if pixel[3] == 255)
    if opaque < size * size // 4:
        fault("%s: only %d opaque pixels" % (path, opaque))


def check_svg(path):
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        fault("%s: %s" % (path, error))
        return
    if root.tag != "{http://www.w3.org/2000/svg}svg" or not root.get("viewBox"):
        fault("%s: not an SVG picture with a viewBox" % path)
        return
    left, top, width, height = (float(v) for v in root.get("viewBox").split())
    shapes = list(root.iter())[1:]
    if not shapes:
        fault("%s: draws nothing" % path)
    corners = [(left + dx, top + dy) for dx in (0.25, width - 0.25) for dy in (0.25, height - 0.25)]
    for shape in shapes:
        if shape.tag != "{http://www.w3.org/2000/svg}rect":
            fault("%s: a <%s> this test cannot place" % (path, shape.tag))
            continue
        x, y = float(shape.get("x", 0)), float(shape.get("y", 0))
        w, h = float(shape.get("width")), float(shape.get("height"))
        for cx, cy in corners:
            if x <= cx < x + w and y <= cy < y + h:
                fault("%s: a rectangle covers the corner (%g, %g)" % (path, cx, cy))


def options_of(help_text):
    """The options that a --help text lists at the start of its lines."""
    found = set()
    for line in help_text.splitlines():
        match = re.match(r"^\s+(-[-\w]*(?:,\s*--[-\w]+)?)", line)
        if match:
            found.update(o.strip() for o in match.group(1).split(","))
    return found


SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# The main window's own keys are the virtual keys its key handler takes; Esc
# (stopping a reading, closing the About box and the help window) is
# handled by the toolkit's side. Their names as a user reads them.
KEY_NAMES = {"F1": "F1", "Return": "Enter", "Space": "Space", "Tab": "Tab", "Left": "Left",
             "Right": "Right", "Up": "Up", "Down": "Down", "Home": "Home", "End": "End"}


def window_keys():
    with open(os.path.join(SOURCE, "app", "TolvaneKeys.cpp"), encoding="utf-8") as f:
        taken = set(re.findall(r"\bvk(\w+)", f.read()))
    unnamed = taken - set(KEY_NAMES)
    if unnamed:
        fault("the window takes keys this test has no name for: %s" % sorted(unnamed))
    return sorted({KEY_NAMES[k] for k in taken if k in KEY_NAMES} | {"Esc", "Shift+Tab"})


def check_keys(page, text):
    """The window's manual page names every key the window takes in its
    KEYS section."""
    section = re.search(r"^KEYS\n(.*?)^[A-Z][A-Z ]*$", text, re.M | re.S)
    if not section:
        return fault("%s has no KEYS section" % page)
    for key in window_keys():
        if not re.search(r"(?<![-+\w])%s(?![-+\w])" % re.escape(key), section.group(1)):
            fault("%s does not name the key %s" % (page, key))


def check_manual(page, program):
    result = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8", page],
                            capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    if result.returncode != 0 or result.stderr:
        fault("%s: groff says %r" % (page, result.stderr))
    text = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", page], capture_output=True,
                          text=True).stdout
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "SEE ALSO"):
        if not re.search(r"^%s$" % section, text, re.M):
            fault("%s: no %s section" % (page, section))
    version = subprocess.run([program, "--version"], capture_output=True,
                             text=True).stdout.split()[-1:]
    with open(page, encoding="utf-8") as f:
        title = next((line for line in f if line.startswith(".TH ")), "")
    if not version or '"Tolvane %s"' % version[0] not in title:
        fault("%s: the title line %r does not give the version %s" % (page, title, version))
    if os.path.basename(program) == "tolvane":
        check_keys(page, text)
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    listed = options_of(help_text)
    if not listed:
        fault("%s --help lists no options" % program)
    for option in sorted(listed):
        if not re.search(r"(?<![-\w])%s(?![-\w])" % re.escape(option), text):
            fault("%s does not describe %s, which %s --help lists"
                  % (page, option, os.path.basename(program)))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="tolvane-install-") as folder:
        prefix = os.path.join(folder, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        share = os.path.join(prefix, "share")
        for path in ("bin/tolvane", "bin/tolvane-stats", "share/tolvane/Tolvane.hlp"):
            if not os.path.isfile(os.path.join(prefix, path)):
                fault("%s was not installed" % path)

        entry = os.path.join(share, "applications", "tolvane.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        if result.returncode != 0 or result.stdout or result.stderr:
            fault("desktop-file-validate: %s%s" % (result.stdout, result.stderr))
        keys = {}
        with open(entry, encoding="utf-8") as f:
            for line in f:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep:
                    keys[key] = value
        expected = {"Exec": "tolvane %f", "MimeType": "application/octet-stream;", "Icon": "tolvane",
                    "Type": "Application"}
        for key, value in expected.items():
            if keys.get(key) != value:
                fault("the desktop entry has %s=%r, not %r" % (key, keys.get(key), value))

        icons = os.path.join(share, "icons", "hicolor")
        for size in SIZES:
            check_png(os.path.join(icons, "%dx%d" % (size, size), "apps", "tolvane.png"), size)
        check_svg(os.path.join(icons, "scalable", "apps", "tolvane.svg"))

        for name in ("tolvane", "tolvane-stats"):
            check_manual(os.path.join(share, "man", "man1", name + ".1"),
                         os.path.join(prefix, "bin", name))
    if faults:
        return 1
    print("PASS: entry, %d icon sizes and SVG, two manual pages" % len(SIZES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
