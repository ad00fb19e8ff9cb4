#!/usr/bin/env python3
"""Draws the program's pictures as PNG files: the Open image (an opening
folder), the Reset image (a blank sheet of paper), both 16 x 16, and the
program icon (a small byte grid with a bit column), 32 x 32 and 64 x 64.
Run it from the repository root; the PNGs are kept in app/images."""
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


def program_icon(size):
    img = canvas(size, size)
    k = size // 32
    purple = (128, 0, 128, 255)
    white = (255, 255, 255, 255)
    olive = (128, 128, 0, 255)
    black = (0, 0, 0, 255)
    face = (240, 240, 240, 255)
    rect(img, 0, 0, size, size, face)
    frame(img, 0, 0, size, size, (120, 120, 120, 255))
    # bit column
    for r in range(4):
        y0 = (3 + r * 5) * k
        rect(img, 2 * k, y0, 6 * k + 1, y0 + 5 * k + 1, black)
        rect(img, 2 * k + 1, y0 + 1, 6 * k, y0 + 5 * k, olive if r in (0, 2, 3) else white)
    # a 4 x 4 byte grid
    pattern = [1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1]
    for r in range(4):
        for c in range(4):
            x0 = (9 + c * 5) * k
            y0 = (3 + r * 5) * k
            rect(img, x0, y0, x0 + 5 * k + 1, y0 + 5 * k + 1, black)
            rect(img, x0 + 1, y0 + 1, x0 + 5 * k, y0 + 5 * k, purple if pattern[r * 4 + c] else white)
    # a navy histogram stripe along the bottom
    for i, length in enumerate([20, 9, 14, 4]):
        rect(img, 9 * k, (25 + i * 1) * k, (9 + length) * k, (26 + i) * k, (0, 0, 128, 255))
    return img


png("app/images/open.png", open_folder())
png("app/images/reset.png", blank_sheet())
png("app/images/tolvane.png", program_icon(32))
png("app/images/tolvane-64.png", program_icon(64))
