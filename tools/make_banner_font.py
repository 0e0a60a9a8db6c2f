#!/usr/bin/env python3
"""Writes assets/kit/banner_font.bin: the kit's font for the 256x6 banner.

Five pixels high like the built-in banner's letters, but drawn so that no
two glyphs are alike: every pair of letters or digits differs in at least
three pixels once the narrower is padded on the right (B, R, D and O, for
example, get a fourth column so that their bowls and legs read apart in
a small, dimly lit line). The script checks that before it writes.

File format, one record per glyph: the character code, the width in
pixels (1 to 8), then the five rows top to bottom, bit 7 leftmost.
"""
import itertools
import pathlib
import sys

FONT = {
    'A': ['.##.', '#..#', '####', '#..#', '#..#'],
    'B': ['##..', '#.#.', '###.', '#..#', '###.'],
    'C': ['.###', '#...', '#...', '#...', '.###'],
    'D': ['##..', '#.#.', '#..#', '#.#.', '##..'],
    'E': ['###', '#..', '###', '#..', '###'],
    'F': ['###', '#..', '##.', '#..', '#..'],
    'G': ['.###', '#...', '#.##', '#..#', '.###'],
    'H': ['#..#', '#..#', '####', '#..#', '#..#'],
    'I': ['###', '.#.', '.#.', '.#.', '###'],
    'J': ['...#', '...#', '...#', '#..#', '.##.'],
    'K': ['#..#', '#.#.', '##..', '#.#.', '#..#'],
    'L': ['#..', '#..', '#..', '#..', '###'],
    'M': ['#...#', '##.##', '#.#.#', '#...#', '#...#'],
    'N': ['#..#', '##.#', '#.##', '#.##', '#..#'],
    'O': ['.##.', '#..#', '#..#', '#..#', '.##.'],
    'P': ['###.', '#..#', '#..#', '###.', '#...'],
    'Q': ['.##.', '#..#', '#..#', '#.#.', '.#.#'],
    'R': ['###.', '#..#', '###.', '#.#.', '#..#'],
    'S': ['.###', '#...', '.##.', '...#', '###.'],
    'T': ['#####', '..#..', '..#..', '..#..', '..#..'],
    'U': ['#..#', '#..#', '#..#', '#..#', '.##.'],
    'V': ['#...#', '#...#', '.#.#.', '.#.#.', '..#..'],
    'W': ['#...#', '#...#', '#.#.#', '##.##', '#...#'],
    'X': ['#...#', '.#.#.', '..#..', '.#.#.', '#...#'],
    'Y': ['#...#', '.#.#.', '..#..', '..#..', '..#..'],
    'Z': ['####', '...#', '.##.', '#...', '####'],
    '0': ['###', '#.#', '#.#', '#.#', '###'],
    '1': ['.#', '##', '.#', '.#', '.#'],
    '2': ['##.', '..#', '.#.', '#..', '###'],
    '3': ['##.', '..#', '.#.', '..#', '##.'],
    '4': ['#.#', '#.#', '###', '..#', '..#'],
    '5': ['###', '#..', '##.', '..#', '##.'],
    '6': ['.##', '#..', '###', '#.#', '.#.'],
    '7': ['###', '..#', '.#.', '.#.', '.#.'],
    '8': ['.#.', '#.#', '.#.', '#.#', '.#.'],
    '9': ['.#.', '#.#', '.##', '..#', '##.'],
    ' ': ['..', '..', '..', '..', '..'],
    '!': ['#', '#', '#', '.', '#'],
    '?': ['##.', '..#', '.#.', '...', '.#.'],
    '.': ['.', '.', '.', '.', '#'],
    ',': ['..', '..', '..', '.#', '#.'],
    ':': ['.', '#', '.', '#', '.'],
    ';': ['..', '.#', '..', '.#', '#.'],
    "'": ['#', '#', '.', '.', '.'],
    '"': ['#.#', '#.#', '...', '...', '...'],
    '-': ['...', '...', '###', '...', '...'],
    '+': ['...', '.#.', '###', '.#.', '...'],
    '*': ['...', '#.#', '.#.', '#.#', '...'],
    '/': ['..#', '..#', '.#.', '#..', '#..'],
    '(': ['.#', '#.', '#.', '#.', '.#'],
    ')': ['#.', '.#', '.#', '.#', '#.'],
    '&': ['.#..', '#.#.', '.#..', '#.#.', '.#.#'],
    '@': ['.###.', '#..##', '#.#.#', '#..##', '.##..'],
    '#': ['.#.#.', '#####', '.#.#.', '#####', '.#.#.'],
    '=': ['...', '###', '...', '###', '...'],
    '%': ['#..#', '..#.', '.#..', '#...', '#..#'],
    '$': ['.###', '##..', '.##.', '..##', '###.'],
}
HEIGHT = 5
MIN_DISTANCE = 3


def check(font):
    for ch, rows in font.items():
        if len(rows) != HEIGHT or len({len(r) for r in rows}) != 1 or not 1 <= len(rows[0]) <= 8:
            sys.exit(f'banner glyph {ch!r}: five rows of one width from 1 to 8')
    letters = [c for c in font if c.isalnum()]
    for a, b in itertools.combinations(letters, 2):
        width = max(len(font[a][0]), len(font[b][0]))
        pa = ''.join(r.ljust(width, '.') for r in font[a])
        pb = ''.join(r.ljust(width, '.') for r in font[b])
        distance = sum(x != y for x, y in zip(pa, pb))
        if distance < MIN_DISTANCE:
            sys.exit(f'banner glyphs {a!r} and {b!r} differ in only {distance} pixels')


def record(ch, rows):
    width = len(rows[0])
    return bytes([ord(ch), width] + [int(r.replace('#', '1').replace('.', '0').ljust(8, '0'), 2) for r in rows])


def main():
    check(FONT)
    data = b''.join(record(ch, rows) for ch, rows in sorted(FONT.items()))
    out = pathlib.Path(__file__).resolve().parent.parent / 'assets' / 'kit' / 'banner_font.bin'
    out.parent.mkdir(exist_ok=True)
    out.write_bytes(data)
    print(f'{out}: {len(data)} bytes, {len(FONT)} glyphs')


if __name__ == '__main__':
    main()
