#!/usr/bin/env python3
"""Draws the application icon: three white flow arrows on a blue disc.

Writes kestrane-ambrel-48.png, -32.png and -16.png (8-bit RGBA) beside this script. Uses the
standard library only; the output is the same on every run, so the PNGs can be committed.
"""

import os
import struct
import zlib

SIZES = (48, 32, 16)
SUBSAMPLES = 8  # per axis, for smooth edges

DISC_CENTRE = (0.5, 0.5)
DISC_RADIUS = 0.47
DISC_TOP = (0x22, 0x9B, 0xC4)
DISC_BOTTOM = (0x0B, 0x4F, 0x6C)
ARROW = (0xFF, 0xFF, 0xFF)

# Each arrow: row centre y, shaft start x, head start x, tip x (unit square, y downwards).
# Three arrows where there is room for them; at 16 pixels two, on whole pixels, stay sharp.
ARROWS = (
    (0.31, 0.24, 0.56, 0.74),
    (0.50, 0.16, 0.66, 0.86),
    (0.69, 0.24, 0.56, 0.74),
)
SMALL_ARROWS = (
    (6 / 16, 0.19, 0.56, 0.80),
    (10 / 16, 0.19, 0.56, 0.80),
)
SMALL_SIZE = 16


def arrow_shape(size):
    """Arrows, shaft half height and head half height for an icon of `size` pixels."""
    if size <= SMALL_SIZE:
        return SMALL_ARROWS, 1 / 16, 0.12
    return ARROWS, 0.045, 0.11


def in_disc(x, y):
    dx, dy = x - DISC_CENTRE[0], y - DISC_CENTRE[1]
    return dx * dx + dy * dy <= DISC_RADIUS * DISC_RADIUS


def in_arrow(x, y, size):
    arrows, shaft_half_height, head_half_height = arrow_shape(size)
    for row, start, head, tip in arrows:
        dy = abs(y - row)
        if start <= x <= head and dy <= shaft_half_height:
            return True
        if head <= x <= tip and dy <= head_half_height * (tip - x) / (tip - head):
            return True
    return False


def coverage(px, py, size):
    """Fractions of the pixel covered by the disc and by the arrows."""
    disc = arrow = 0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            x = (px + (sx + 0.5) / SUBSAMPLES) / size
            y = (py + (sy + 0.5) / SUBSAMPLES) / size
            if in_disc(x, y):
                disc += 1
                arrow += in_arrow(x, y, size)
    samples = SUBSAMPLES * SUBSAMPLES
    return disc / samples, arrow / samples


def pixel(px, py, size):
    disc, arrow = coverage(px, py, size)
    if disc == 0:
        return (0, 0, 0, 0)
    t = (py + 0.5) / size
    base = [DISC_TOP[i] + (DISC_BOTTOM[i] - DISC_TOP[i]) * t for i in range(3)]
    share = arrow / disc  # of the covered part, how much is arrow
    rgb = [round(base[i] + (ARROW[i] - base[i]) * share) for i in range(3)]
    return (*rgb, round(255 * disc))


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        rows = [[pixel(px, py, size) for px in range(size)] for py in range(size)]
        with open(os.path.join(folder, f"kestrane-ambrel-{size}.png"), "wb") as out:
            out.write(png(size, rows))


if __name__ == "__main__":
    main()
