#!/usr/bin/env python3
"""Writes docs/example-logo.png: the logo of the kit's example in docs/kit.md.

A board's logo as people bring one: twice the title's size (432x32), a
pair of round owl's eyes and the words NIGHT OWL in the kit's banner
letters five times enlarged, orange on a transparent ground, so that the
kit's fit, scaling and ink rule all have something to do.
"""
import pathlib
import struct
import sys
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_banner_font import FONT  # noqa: E402

WIDTH, HEIGHT = 432, 32
SCALE = 5
INK = (255, 140, 0, 255)
GROUND = (0, 0, 0, 0)


def lit_pixels():
    """The set of (x, y) the logo draws."""
    lit = set()
    for cx in (22, 52):  # two eyes, rings with a pupil
        for y in range(HEIGHT):
            for x in range(cx - 14, cx + 15):
                d = ((x - cx) ** 2 + (y - 16) ** 2) ** 0.5
                if 9 <= d <= 13 or d <= 4:
                    lit.add((x, y))
    x0 = 84
    for char in "NIGHT OWL":
        rows = FONT.get(char, ["..."] * 5)
        for r, row in enumerate(rows):
            for c, mark in enumerate(row):
                if mark == "#":
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            lit.add((x0 + c * SCALE + dx, 4 + r * SCALE + dy))
        x0 += (len(rows[0]) + 1) * SCALE
    return lit


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    lit = lit_pixels()
    out = pathlib.Path(__file__).resolve().parent.parent / "docs" / "example-logo.png"
    out.write_bytes(png(WIDTH, HEIGHT, lambda x, y: INK if (x, y) in lit else GROUND))
    print(out)


if __name__ == "__main__":
    main()
