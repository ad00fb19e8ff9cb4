#!/usr/bin/env python3
"""Draws the program's pictures as PNG files: the Open image (an opening
folder), the Reset image (a blank sheet of paper), both 16 x 16, and the
program icon (a small byte grid with a bit column) on a transparent ground,
at 16, 24, 32, 48, 64, 128 and 256 pixels, as SVG, and as the Windows icon
file that the Windows programs carry (its sizes stored as PNG, which
Windows reads from Vista on).
Run it from the repository root; the pictures are kept in app/images."""
import struct
import zlib


def png(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def ico(path, pngs):
    """An icon file of the PNG files pngs, each square of the size its name
    gives (a size of 256 is written as 0)."""
    images = []
    for size, name in pngs:
        with open(name, "rb") as f:
            images.append((size, f.read()))
    offset = 6 + 16 * len(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    entries, data = b"", b""
    for size, body in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(body),
                               offset + len(data))
        data += body
    with open(path, "wb") as f:
        f.write(header + entries + data)


CLEAR = (0, 0, 0, 0)


def canvas(w, h):
    return [[CLEAR for _ in range(w)] for _ in range(h)]


def rect(img, x0, y0, x1, y1, color):  # right and bottom excluded
    for y in range(y0, y1):
        for x in range(x0, x1):
            img[y][x] = color


def frame(img, x0, y0, x1, y1, color):
    rect(img, x0, y0, x1, y0 + 1, color)
    rect(img, x0, y1 - 1, x1, y1, color)
    rect(img, x0, y0, x0 + 1, y1, color)
    rect(img, x1 - 1, y0, x1, y1, color)


def open_folder():
    img = canvas(16, 16)
    dark = (120, 80, 0, 255)
    back = (230, 180, 60, 255)
    front = (250, 215, 100, 255)
    # back of the folder with its tab
    rect(img, 1, 3, 6, 5, back)
    frame(img, 1, 3, 6, 5, dark)
    rect(img, 1, 4, 13, 14, back)
    frame(img, 1, 4, 13, 14, dark)
    # the front flap, tilted open towards the right
    for i, y in enumerate(range(7, 14)):
        x0 = 3 - (i * 2) // 7 + 0
        x1 = 16 - (i * 3) // 7
        rect(img, max(x0 + (6 - i) // 2, 1), y, min(x1, 16), y + 1, front)
    for i, y in enumerate(range(7, 14)):
        x0 = max(3 - (i * 2) // 7 + (6 - i) // 2, 1)
        img[y][x0] = dark
        img[y][min(16 - (i * 3) // 7, 16) - 1] = dark
    rect(img, 4, 7, 16, 8, dark)
    rect(img, 1, 13, 13, 14, dark)
    return img


def blank_sheet():
    img = canvas(16, 16)
    edge = (90, 90, 90, 255)
    paper = (255, 255, 255, 255)
    fold = (200, 200, 200, 255)
    rect(img, 3, 1, 13, 15, paper)
    frame(img, 3, 1, 13, 15, edge)
    # folded top-right corner
    for i in range(4):
        for x in range(13 - 4 + i, 13):
            img[1 + i][x] = CLEAR
        img[1 + i][13 - 4 + i] = edge
        rect(img, 9, 1 + i, 9 + i, 2 + i, fold)
    rect(img, 9, 4, 13, 5, edge)
    rect(img, 9, 1, 10, 5, edge)
    return img


# The program icon, drawn on a transparent ground in a design 32 units
# square: a bit column (olive where set), a 4 x 4 byte grid (purple where a
# value occurs) and a navy histogram. Every picture size snaps the design to
# whole pixels, so that lines stay sharp; the SVG keeps it as drawn.
PURPLE = (128, 0, 128, 255)
WHITE = (255, 255, 255, 255)
OLIVE = (128, 128, 0, 255)
BLACK = (0, 0, 0, 255)
NAVY = (0, 0, 128, 255)
GRID_PATTERN = [1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1]
BITS_SET = (0, 2, 3)
BARS = [20, 9, 14, 4]


def icon_shapes():
    """The design as (cell rectangles with their fill, bar rectangles), in
    units, right and bottom excluded; a cell has a black outline."""
    cells = []
    for r in range(4):
        cells.append(((2, 3 + r * 5, 7, 8 + r * 5), OLIVE if r in BITS_SET else WHITE))
    for r in range(4):
        for c in range(4):
            fill = PURPLE if GRID_PATTERN[r * 4 + c] else WHITE
            cells.append(((9 + c * 5, 3 + r * 5, 14 + c * 5, 8 + r * 5), fill))
    bars = [((9, 25 + i, 9 + length, 26 + i), NAVY) for i, length in enumerate(BARS)]
    return cells, bars


def program_icon(size):
    img = canvas(size, size)
    unit = size / 32

    def snap(v):
        return int(v * unit + 0.5)

    line = max(1, size // 48)
    cells, bars = icon_shapes()
    for (x0, y0, x1, y1), fill in cells:
        # Neighbouring cells share their outline, as the window's grids do.
        rect(img, snap(x0), snap(y0), snap(x1) + line, snap(y1) + line, BLACK)
        rect(img, snap(x0) + line, snap(y0) + line, snap(x1), snap(y1), fill)
    for (x0, y0, x1, y1), fill in bars:
        top = snap(y0)
        rect(img, snap(x0), top, snap(x1), max(snap(y1), top + 1), fill)
    return img


def small_program_icon(size, pitch, bit_fill, gap, left, top):
    """The same picture laid out pixel by pixel for the smallest sizes, where
    the snapped design would give cells of uneven widths: cells of one pitch
    with 1-pixel outlines, and two histogram bars."""
    img = canvas(size, size)
    for r in range(4):
        y = top + r * pitch
        rect(img, left, y, left + bit_fill + 2, y + pitch + 1, BLACK)
        rect(img, left + 1, y + 1, left + bit_fill + 1, y + pitch, OLIVE if r in BITS_SET else WHITE)
    grid_left = left + bit_fill + 2 + gap
    for r in range(4):
        for c in range(4):
            x, y = grid_left + c * pitch, top + r * pitch
            rect(img, x, y, x + pitch + 1, y + pitch + 1, BLACK)
            rect(img, x + 1, y + 1, x + pitch, y + pitch,
                 PURPLE if GRID_PATTERN[r * 4 + c] else WHITE)
    bar_top = top + 4 * pitch + 1
    for i, share in enumerate((1.0, 0.5)):
        y = bar_top + i * 2 if size > 16 else bar_top + i
        rect(img, grid_left, y, grid_left + int((4 * pitch) * share), y + 1, NAVY)
    return img


def program_icon_svg(path):
    def colour(c):
        return "#%02x%02x%02x" % c[:3]

    line = 0.75
    cells, bars = icon_shapes()
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">']
    for (x0, y0, x1, y1), fill in cells:
        parts.append('<rect x="%g" y="%g" width="%g" height="%g" fill="#000000"/>'
                     % (x0, y0, x1 - x0 + line, y1 - y0 + line))
        parts.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                     % (x0 + line, y0 + line, x1 - x0 - line, y1 - y0 - line, colour(fill)))
    for (x0, y0, x1, y1), fill in bars:
        parts.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                     % (x0, y0, x1 - x0, y1 - y0, colour(fill)))
    parts.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")


png("app/images/open.png", open_folder())
png("app/images/reset.png", blank_sheet())
# 32 x 32 is also the About box's picture and the window's icon.
png("app/images/tolvane.png", program_icon(32))
png("app/images/tolvane-16.png", small_program_icon(16, 3, 1, 0, 0, 1))
png("app/images/tolvane-24.png", small_program_icon(24, 4, 2, 1, 1, 2))
for size in (48, 64, 128, 256):
    png("app/images/tolvane-%d.png" % size, program_icon(size))
program_icon_svg("app/images/tolvane.svg")
ico("app/images/tolvane.ico", [(16, "app/images/tolvane-16.png"), (24, "app/images/tolvane-24.png"),
                               (32, "app/images/tolvane.png"), (48, "app/images/tolvane-48.png"),
                               (256, "app/images/tolvane-256.png")])
