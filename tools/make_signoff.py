#!/usr/bin/env python3
"""Writes assets/signoff.txt: the five lines printed after the show.

Board and network address, sysop and telephone, working hours, a note on
when those were valid, the author's credit. CR LF between lines, none after
the last; plain ASCII, at most 79 characters a line so that no line wraps
on an 80-column screen. All names and numbers are invented.
"""
import pathlib
import sys

LINES = [
    'STEEL REEF BBS  -  Net address 9:999/42',
    'Sysop: Ivo Brannick  -  Phone (555) 010-4242, 14400 bps',
    'Open every night from 21:00 to 08:00',
    'Number and hours as valid at the time this intro was written.',
    'Intro by Tomas Reid, Lakeport, March 1995',
]


def main():
    for line in LINES:
        if len(line) > 79 or any(not 32 <= ord(c) < 127 for c in line):
            sys.exit(f'bad line: {line!r}')
    data = '\r\n'.join(LINES).encode('ascii')
    out = pathlib.Path(__file__).resolve().parent.parent / 'assets' / 'signoff.txt'
    out.write_bytes(data)
    print(f'{out}: {len(data)} bytes')


if __name__ == '__main__':
    main()
