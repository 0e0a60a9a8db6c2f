#!/usr/bin/env python3
"""Writes assets/banner.bin: the one-line banner under the title, 256x6.

The slogan is set in a small proportional font, five pixels high, drawn
below; one clear column separates letters. The line is centred in the 256
columns and sits in rows 0..4 (row 5 clear). A row is 32 bytes, bit 7 of
each byte leftmost.
"""
import pathlib
import sys

SLOGAN = 'CALL STEEL REEF  *  9 PM TO 8 AM  *  14400 BPS  *  DIVE IN!'
WIDTH, HEIGHT = 256, 6

FONT = {
    'A': ['.#.', '#.#', '###', '#.#', '#.#'], 'B': ['##.', '#.#', '##.', '#.#', '##.'],
    'C': ['.##', '#..', '#..', '#..', '.##'], 'D': ['##.', '#.#', '#.#', '#.#', '##.'],
    'E': ['###', '#..', '##.', '#..', '###'], 'F': ['###', '#..', '##.', '#..', '#..'],
    'G': ['.##', '#..', '#.#', '#.#', '.##'], 'H': ['#.#', '#.#', '###', '#.#', '#.#'],
    'I': ['###', '.#.', '.#.', '.#.', '###'], 'J': ['..#', '..#', '..#', '#.#', '.#.'],
    'K': ['#.#', '#.#', '##.', '#.#', '#.#'], 'L': ['#..', '#..', '#..', '#..', '###'],
    'M': ['#...#', '##.##', '#.#.#', '#...#', '#...#'], 'N': ['#..#', '##.#', '#.##', '#..#', '#..#'],
    'O': ['.#.', '#.#', '#.#', '#.#', '.#.'], 'P': ['##.', '#.#', '##.', '#..', '#..'],
    'Q': ['.#.', '#.#', '#.#', '#.#', '.##'], 'R': ['##.', '#.#', '##.', '#.#', '#.#'],
    'S': ['.##', '#..', '.#.', '..#', '##.'], 'T': ['###', '.#.', '.#.', '.#.', '.#.'],
    'U': ['#.#', '#.#', '#.#', '#.#', '###'], 'V': ['#.#', '#.#', '#.#', '#.#', '.#.'],
    'W': ['#...#', '#...#', '#.#.#', '##.##', '#...#'], 'X': ['#.#', '#.#', '.#.', '#.#', '#.#'],
    'Y': ['#.#', '#.#', '.#.', '.#.', '.#.'], 'Z': ['###', '..#', '.#.', '#..', '###'],
    '0': ['###', '#.#', '#.#', '#.#', '###'], '1': ['.#', '##', '.#', '.#', '.#'],
    '2': ['##.', '..#', '.#.', '#..', '###'], '3': ['##.', '..#', '.#.', '..#', '##.'],
    '4': ['#.#', '#.#', '###', '..#', '..#'], '5': ['###', '#..', '##.', '..#', '##.'],
    '6': ['.##', '#..', '###', '#.#', '###'], '7': ['###', '..#', '.#.', '.#.', '.#.'],
    '8': ['###', '#.#', '###', '#.#', '###'], '9': ['###', '#.#', '###', '..#', '##.'],
    ' ': ['..', '..', '..', '..', '..'], '*': ['...', '#.#', '.#.', '#.#', '...'],
    '!': ['#', '#', '#', '.', '#'], '-': ['...', '...', '###', '...', '...'],
}


def columns(text):
    cols = []
    for ch in text:
        if ch not in FONT:
            sys.exit(f'no banner glyph for {ch!r}')
        rows = FONT[ch]
        for x in range(len(rows[0])):
            cols.append([rows[y][x] == '#' for y in range(5)])
        cols.append([False] * 5)
    return cols[:-1]


def main():
    cols = columns(SLOGAN)
    if len(cols) > WIDTH:
        sys.exit(f'slogan is {len(cols)} columns, wider than {WIDTH}')
    left = (WIDTH - len(cols)) // 2
    pixels = [[False] * WIDTH for _ in range(HEIGHT)]
    for x, col in enumerate(cols):
        for y in range(5):
            pixels[y][left + x] = col[y]
    data = bytearray()
    for row in pixels:
        for b in range(WIDTH // 8):
            data.append(sum(0x80 >> i for i in range(8) if row[b * 8 + i]))
    assert len(data) == 192
    out = pathlib.Path(__file__).resolve().parent.parent / 'assets' / 'banner.bin'
    out.write_bytes(bytes(data))
    print(f'{out}: {len(data)} bytes, slogan {len(cols)} columns wide')


if __name__ == '__main__':
    main()
