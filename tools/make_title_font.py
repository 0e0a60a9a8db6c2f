#!/usr/bin/env python3
"""Writes assets/kit/title_font.bin: the kit's bold font for the title.

24x16 glyphs in the design of the built-in title (tools/make_title.py):
five-pixel stems, three-row bars, square bowls, rounded free ends, so the
letters survive the sparkle that drops a random half of their pixels in
every frame. S, T, E, L, R and F are the built-in glyphs themselves; the
others are drawn here from stems, bars and slanted strokes.

File format, one record per glyph: the character code, then the 48 bytes
of the glyph (16 rows of 3 bytes, bit 7 of the first byte leftmost).
Run with --show to print every glyph.
"""
import pathlib
import sys

from make_title import GLYPHS as BUILTIN

W, H = 24, 16


class Glyph:
    def __init__(self):
        self.px = [[False] * W for _ in range(H)]

    def rect(self, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px[y][x] = True
        return self

    def slant(self, x0, y0, x1, y1, width):
        """A stroke `width` pixels wide whose left edge runs from (x0, y0) to (x1, y1)."""
        for y in range(y0, y1 + 1):
            t = (y - y0) / (y1 - y0) if y1 != y0 else 0
            x = round(x0 + (x1 - x0) * t)
            for dx in range(width):
                if 0 <= x + dx < W:
                    self.px[y][x + dx] = True
        return self

    def stem(self, x, y0=0, y1=H - 1, width=5):
        return self.rect(x, y0, x + width - 1, y1)

    def bar(self, y, x0=0, x1=W - 1, height=3):
        return self.rect(x0, y, x1, y + height - 1)

    def rounded(self):
        """Clears the pixels that stick out at convex corners, as the
        built-in letters' free ends are rounded."""
        def on(x, y):
            return 0 <= x < W and 0 <= y < H and self.px[y][x]
        corners = [(x, y) for y in range(H) for x in range(W) if on(x, y) and
                   (not on(x - 1, y) or not on(x + 1, y)) and (not on(x, y - 1) or not on(x, y + 1)) and
                   sum(on(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)) <= 4]
        for x, y in corners:
            self.px[y][x] = False
        return self

    def rows(self):
        return [''.join('#' if p else '.' for p in row) for row in self.px]


def g():
    return Glyph()


def drawn():
    top, mid, low = 0, 6, 13
    left, right = 0, 19
    return {
        'A': g().stem(left, 2).stem(right, 2).bar(top, 1, 22).bar(7),
        'B': g().stem(left).bar(top, 0, 19).bar(mid, 0, 19).bar(low, 0, 20).stem(18, 1, 7).stem(19, 8, 14),
        'C': g().stem(left, 1, 14).bar(top, 1, 23).bar(low, 1, 23),
        'D': g().stem(left).bar(top, 0, 19).bar(low, 0, 19).stem(right, 1, 14),
        'G': g().stem(left, 1, 14).bar(top, 1, 23).bar(low, 1, 22).stem(right, 7, 14).bar(7, 12, 23),
        'H': g().stem(left).stem(right).bar(mid + 1),
        'I': g().stem(9, width=6).bar(top, 4, 19).bar(low, 4, 19),
        'J': g().stem(right, 0, 14).bar(low, 1, 22).stem(left, 9, 14),
        'K': g().stem(left).slant(17, 0, 4, 7, 6).slant(4, 8, 18, 15, 6),
        'M': g().stem(left).stem(right).slant(3, 0, 9, 9, 5).slant(16, 0, 10, 9, 5),
        'N': g().stem(left).stem(right).slant(3, 0, 16, 15, 5),
        'O': g().stem(left, 1, 14).stem(right, 1, 14).bar(top, 1, 22).bar(low, 1, 22),
        'P': g().stem(left).bar(top, 0, 19).bar(7, 0, 19).stem(right, 1, 8),
        'Q': g().stem(left, 1, 13).stem(right, 1, 11).bar(top, 1, 22).bar(low - 1, 1, 17).slant(12, 8, 18, 15, 6),
        'U': g().stem(left, 0, 14).stem(right, 0, 14).bar(low, 1, 22),
        'V': g().slant(0, 0, 7, 15, 6).slant(18, 0, 11, 15, 6),
        'W': g().stem(left, 0, 14).stem(right, 0, 14).stem(10, 6, 14, width=4).bar(low, 1, 22),
        'X': g().slant(0, 0, 17, 15, 7).slant(17, 0, 0, 15, 7),
        'Y': g().slant(0, 0, 8, 8, 6).slant(18, 0, 10, 8, 6).stem(9, 8, 15, width=6),
        'Z': g().bar(top).bar(low).slant(16, 3, 1, 12, 7),
        '0': g().stem(left, 1, 14).stem(right, 1, 14).bar(top, 1, 22).bar(low, 1, 22).slant(13, 4, 7, 11, 4),
        '1': g().stem(10, width=6).rect(5, 2, 9, 4).bar(low, 5, 20),
        '2': g().bar(top, 1, 22).stem(right, 1, 7).bar(mid + 1).stem(left, 8, 14).bar(low),
        '3': g().bar(top, 0, 22).bar(mid + 1, 7, 22).bar(low, 0, 22).stem(right, 1, 14),
        '4': g().stem(left, 0, 9).bar(mid + 1, 0, 23).stem(16, 0, 15),
        '5': g().bar(top).stem(left, 1, 8).bar(mid + 1, 0, 22).stem(right, 8, 14).bar(low, 0, 22),
        '6': g().stem(left, 1, 14).bar(top, 1, 23).bar(mid + 1, 0, 22).stem(right, 8, 14).bar(low, 1, 22),
        '7': g().bar(top).slant(18, 3, 8, 15, 6),
        '8': g().stem(left, 1, 14).stem(right, 1, 14).bar(top, 1, 22).bar(mid + 1).bar(low, 1, 22),
        '9': g().stem(left, 1, 8).stem(right, 1, 14).bar(top, 1, 22).bar(mid + 1, 0, 23).bar(low, 0, 22),
        '!': g().stem(9, 0, 10, width=6).rect(9, 13, 14, 15),
        '?': g().bar(top, 1, 22).stem(right, 1, 8).bar(mid + 1, 9, 23).stem(9, 7, 10, width=6).rect(9, 13, 14, 15),
        '-': g().bar(mid + 1, 3, 20),
        '.': g().rect(9, 12, 14, 15),
        '+': g().bar(mid + 1, 2, 21).stem(9, 2, 13, width=6),
        "'": g().stem(9, 0, 5, width=6),
        ' ': g(),
    }


def glyph_rows():
    glyphs = {ch: glyph.rounded().rows() for ch, glyph in drawn().items()}
    for ch in 'STELRF':
        glyphs[ch] = BUILTIN[ch]
    return glyphs


def record(ch, rows):
    if len(rows) != H or any(len(r) != W for r in rows):
        sys.exit(f'title glyph {ch!r}: must be 16 rows of 24 columns')
    bits = ''.join(rows).replace('#', '1').replace('.', '0')
    return bytes([ord(ch)]) + int(bits, 2).to_bytes(48, 'big')


def main():
    glyphs = glyph_rows()
    if '--show' in sys.argv:
        for ch in sorted(glyphs):
            print(ch)
            print('\n'.join(glyphs[ch]))
        return
    data = b''.join(record(ch, rows) for ch, rows in sorted(glyphs.items()))
    out = pathlib.Path(__file__).resolve().parent.parent / 'assets' / 'kit' / 'title_font.bin'
    out.parent.mkdir(exist_ok=True)
    out.write_bytes(data)
    print(f'{out}: {len(data)} bytes, {len(glyphs)} glyphs')


if __name__ == '__main__':
    main()
