#!/usr/bin/env python3
"""Writes assets/crawl.txt: the text that scrolls away across the crawl.

Record format: 19 character codes (32..127), one colour byte, CR LF; the
last record has the end byte FBh in place of its colour byte and no CR LF.
A record's colour byte is the colour of the line *after* it, so the script
writes each line's colour into the record before it. Colours: A body text,
C figures, E headings, G rules.
"""
import pathlib
import sys

WIDTH = 19
RECORDS = 145
LEAD_BLANKS = 19
END = 0xFB
RULE = '-' * WIDTH

# (colour, text); an empty text is a blank line.
LINES = [
    ('E', '*  STEEL  REEF  *'), ('E', 'BULLETIN  BOARD'), ('E', 'SYSTEM'), ('A', ''),
    ('A', 'Dive in. The water'), ('A', 'is warm, the files'), ('A', 'are fresh and the'),
    ('A', 'sysop is awake.'), ('A', ''), ('G', RULE), ('A', ''),
    ('E', 'WHAT WE OFFER'), ('A', ''),
    ('A', 'Two lines, open'), ('A', 'every night from'), ('A', '9 pm until 8 am.'),
    ('C', 'Node 1: 14400 bps'), ('C', 'Node 2:  2400 bps'),
    ('A', '60 minutes a call,'), ('A', '90 for members.'), ('A', 'No upload ratio'),
    ('A', 'in your first week.'), ('A', ''),
    ('A', 'Message areas for'), ('A', 'coders, musicians,'), ('A', 'artists, gamers'),
    ('A', 'and the hopelessly'), ('A', 'nocturnal.'), ('A', ''), ('G', RULE), ('A', ''),
    ('E', 'FILE AREAS'), ('A', ''),
    ('A', 'Demos and intros'), ('A', 'Tracker modules'), ('A', 'Sample packs'),
    ('A', 'Pixel art and fonts'), ('A', 'Source code in asm,'), ('A', 'C and Pascal'),
    ('A', 'Packers, disk tools'), ('A', 'Programming guides'), ('A', 'Shareware games'),
    ('A', ''), ('C', '900 megabytes on'), ('C', 'line, fresh files'), ('C', 'every week.'),
    ('A', ''), ('G', RULE), ('A', ''),
    ('E', 'NETWORKS'), ('A', ''),
    ('A', 'Echomail from three'), ('A', 'networks, tossed'), ('A', 'every night at four'),
    ('A', 'in the morning.'), ('A', 'Netmail anywhere'), ('A', 'the nodelist goes.'),
    ('A', 'Local echoes for'), ('A', 'the demo scene and'), ('A', 'the tracker crowd.'),
    ('A', ''), ('G', RULE), ('A', ''),
    ('E', 'HOW TO LOG IN'), ('A', ''),
    ('A', 'Set your terminal'), ('A', 'to 8 data bits, no'), ('A', 'parity, 1 stop bit.'),
    ('A', 'ANSI or plain text,'), ('A', 'both are welcome.'), ('A', ''),
    ('A', 'Dial, wait for the'), ('A', 'carrier and press'), ('A', 'Enter twice.'),
    ('A', 'Type NEW at the'), ('A', 'name prompt and'), ('A', 'answer five short'),
    ('A', 'questions.'), ('A', ''),
    ('A', 'Real names, please:'), ('A', 'your handle goes in'), ('A', 'your profile.'),
    ('A', 'Full access after'), ('A', 'one voice call or'), ('A', 'one good upload.'),
    ('A', ''), ('G', RULE), ('A', ''),
    ('E', 'THE SYSOP'), ('A', ''),
    ('A', 'Ivo Brannick takes'), ('A', 'chat requests from'), ('A', 'ten at night until'),
    ('A', 'he falls asleep on'), ('A', 'the keyboard.'), ('A', ''),
    ('A', 'Bug reports, file'), ('A', 'requests and good'), ('A', 'jokes go to him'),
    ('A', 'by netmail.'), ('A', ''), ('G', RULE), ('A', ''),
    ('E', 'STEEL REEF'), ('A', 'where the bits'), ('A', 'swim deep.'), ('A', ''),
    ('C', 'See you on line!'),
]


def check(text):
    if len(text) > WIDTH:
        sys.exit(f'line too long ({len(text)}): {text!r}')
    if any(not 32 <= ord(c) <= 127 for c in text):
        sys.exit(f'character outside 32..127: {text!r}')


def records():
    lines = [('A', '')] * LEAD_BLANKS + LINES
    if len(lines) > RECORDS:
        sys.exit(f'{len(lines)} lines, more than {RECORDS}')
    lines += [('A', '')] * (RECORDS - len(lines))
    out = bytearray()
    for i, (_, text) in enumerate(lines):
        check(text)
        out += text.center(WIDTH).encode('ascii')
        if i + 1 < len(lines):
            out += lines[i + 1][0].encode('ascii') + b'\r\n'
        else:
            out.append(END)
    return bytes(out)


def verify(data):
    assert len(data) == RECORDS * 22 - 2, len(data)
    for r in range(RECORDS):
        rec = data[r * 22:r * 22 + 22]
        assert all(32 <= b <= 127 for b in rec[:WIDTH]), r
        if r + 1 < RECORDS:
            assert rec[WIDTH] in b'ACEG' and rec[WIDTH + 1:] == b'\r\n', r
        else:
            assert rec[WIDTH:] == bytes([END]), r
    assert data[:LEAD_BLANKS * 22 - 3].replace(b'A\r\n', b'').strip(b' ') == b''


def main():
    data = records()
    verify(data)
    out = pathlib.Path(__file__).resolve().parent.parent / 'assets' / 'crawl.txt'
    out.write_bytes(data)
    print(f'{out}: {len(data)} bytes, {RECORDS} records, {len(LINES)} lines of text')


if __name__ == '__main__':
    main()
