#!/usr/bin/env python3
"""Makes assets/vum.mod, the intro's built-in tune.

An 8-channel MOD of one 64-row pattern played in a loop: A minor,
Am | F | C | G E at speed 6 (50 ticks a second, about 7.7 s a loop).
Channels (even ones sound left, odd ones right in stereo):
  0 kick and toms   1 bass     2 hi-hats    3 snare
  4 lead            5 echo of the lead, three rows late
  6 chord stabs (arpeggio)     7 pad

The player plays every sample with finetune 0, clamps periods to 113..856
and has no note-off, so notes are cut with C00 and shaped with volume
effects. The tonal instruments are single looped cycles, the drums short
one-shots, all synthesised here; noise comes from a seeded generator, so
every run writes the same bytes.

Usage: make_module.py [OUTPUT]   (default: the assets/vum.mod of this tree)
"""

import math
import os
import struct
import sys

MODULE_SIZE = 5970
SAMPLE_BYTES = 2838
CHANNELS = 8
ROWS = 64
HEADER_SIZE = 1084
SLOTS = 31

# Amiga periods for finetune 0, C-1 (856) to B-3 (113).
PERIODS = [
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
]
NOTE_NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]

# Sample rate a one-shot plays at for a given period: the PAL Amiga clock.
AMIGA_CLOCK = 3546894.6


def period(note):
    """Period of a note written as in a tracker, "A-2" or "G#1"."""
    octave = int(note[2])
    assert 1 <= octave <= 3, note
    return PERIODS[(octave - 1) * 12 + NOTE_NAMES.index(note[:2])]


def playback_rate(note):
    return AMIGA_CLOCK / period(note)


# ---------------------------------------------------------------- samples

class Noise:
    """A 32-bit xorshift generator: the same noise on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        """A value in -1..1."""
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


def to_bytes(values, peak):
    """Scales to `peak` at the loudest point and packs as signed 8-bit."""
    top = max(abs(v) for v in values) or 1.0
    out = bytearray()
    for v in values:
        s = int(round(v * peak / top))
        out.append(max(-128, min(127, s)) & 0xFF)
    return bytes(out)


def fade_tail(values, count):
    """Ramps the last `count` values to zero so a one-shot ends without a click."""
    n = len(values)
    for i in range(count):
        values[n - 1 - i] *= i / count
    return values


def make_kick(length, rate):
    # A sine swept down from about 165 Hz to 48 Hz, with a short click on top.
    out, phase = [], 0.0
    for i in range(length):
        t = i / rate
        freq = 48.0 + 117.0 * math.exp(-t / 0.028)
        phase += 2 * math.pi * freq / rate
        body = math.sin(phase) * math.exp(-t / 0.095)
        click = math.exp(-t / 0.003) * 0.35
        out.append(body + click)
    return to_bytes(fade_tail(out, 48), 124)


def make_snare(length, rate, noise):
    # A 190 Hz drum tone that dies fast under a longer burst of noise.
    out, phase, low = [], 0.0, 0.0
    for i in range(length):
        t = i / rate
        freq = 190.0 + 60.0 * math.exp(-t / 0.01)
        phase += 2 * math.pi * freq / rate
        tone = math.sin(phase) * math.exp(-t / 0.035)
        low += (noise.next() - low) * 0.7
        hiss = low * math.exp(-t / 0.045)
        out.append(0.8 * tone + 0.9 * hiss)
    return to_bytes(fade_tail(out, 64), 122)


def make_hat(length, rate, decay, noise):
    # Noise differentiated twice leaves mostly the top octaves.
    out, prev1, prev2 = [], 0.0, 0.0
    for i in range(length):
        n = noise.next()
        d1 = n - prev1
        prev1 = n
        d2 = d1 - prev2
        prev2 = d1
        out.append(d2 * math.exp(-(i / rate) / decay))
    return to_bytes(fade_tail(out, length // 6), 118)


def make_cycle(length, harmonics, peak):
    """One looped cycle from (harmonic number, amplitude, phase) triples."""
    out = []
    for i in range(length):
        x = 2 * math.pi * i / length
        out.append(sum(a * math.sin(k * x + p) for k, a, p in harmonics))
    return to_bytes(out, peak)


def saw(count, tilt):
    return [(k, 1.0 / k ** tilt, 0.0) for k in range(1, count + 1)]


def pulse(count, duty):
    # Fourier series of a pulse wave with the given duty cycle.
    return [(k, math.sin(math.pi * k * duty) / k, math.pi / 2) for k in range(1, count + 1)]


class Sample:
    def __init__(self, name, data, volume, looped):
        # Whole words, and more than one: the player drops one-word samples.
        assert len(data) % 2 == 0 and len(data) > 2, name
        self.name = name
        self.data = data
        self.volume = volume
        self.looped = looped


def make_samples():
    noise = Noise(0x1D872B41)
    drum_rate = playback_rate("C-1")
    snare_rate = playback_rate("C-2")
    hat_rate = playback_rate("C-3")
    return [
        Sample("kick", make_kick(640, drum_rate), 64, False),
        Sample("snare", make_snare(1000, snare_rate, noise), 64, False),
        Sample("closed hat", make_hat(300, hat_rate, 0.006, noise), 56, False),
        Sample("open hat", make_hat(642, hat_rate, 0.022, noise), 50, False),
        # A note sounds at its playback rate over the cycle length: with
        # 128 bytes a cycle A-1 is 55 Hz, with 64 bytes 109 Hz, with 32
        # bytes 218 Hz.
        Sample("bass", make_cycle(128, saw(24, 1.25), 118), 50, True),
        Sample("lead", make_cycle(32, pulse(12, 0.3), 116), 40, True),
        Sample("stab", make_cycle(32, pulse(9, 0.5), 110), 28, True),
        Sample("pad", make_cycle(64, [(1, 1.0, 0.0), (2, 0.45, 0.3), (3, 0.3, 0.9),
                                      (4, 0.12, 0.0), (5, 0.08, 1.4)], 112), 28, True),
    ]


KICK, SNARE, HAT, OPEN_HAT, BASS, LEAD, STAB, PAD = range(1, 9)

# ---------------------------------------------------------------- pattern

# Effect numbers.
ARPEGGIO, TONE_PORTA, VIBRATO, VOLUME_SLIDE, SET_VOLUME = 0x0, 0x3, 0x4, 0xA, 0xC

KICK_CH, BASS_CH, HAT_CH, SNARE_CH, LEAD_CH, ECHO_CH, STAB_CH, PAD_CH = range(8)

# One chord a bar, the last bar split between G and E (the E leads home).
# (first row, root, arpeggio of the stabs, pad note). The root is written
# for the bass and the stabs alike; their cycle lengths put the stabs two
# octaves higher.
CHORDS = [
    (0, "A-1", 0x37, "A-2"),   # Am: minor third and fifth
    (16, "F-1", 0x47, "A-2"),  # F
    (32, "C-2", 0x47, "G-2"),  # C
    (48, "G-1", 0x47, "G-2"),  # G
    (56, "E-1", 0x47, "G#2"),  # E
]


def supported(effect, param):
    """Whether our player acts on this effect: 8 and the E effects other
    than E1, E2, EA and EB do nothing there."""
    if effect == 0xE:
        return param >> 4 in (0x1, 0x2, 0xA, 0xB)
    return effect != 0x8


class Pattern:
    def __init__(self):
        self.cells = [[(0, 0, 0, 0)] * CHANNELS for _ in range(ROWS)]

    def put(self, row, channel, sample=0, note=None, effect=0, param=0):
        assert self.cells[row][channel] == (0, 0, 0, 0), (row, channel)
        self.cells[row][channel] = (sample, period(note) if note else 0, effect, param)

    def pack(self):
        out = bytearray()
        for row in self.cells:
            for sample, per, effect, param in row:
                assert 0 <= sample <= 8 and (per == 0 or per in PERIODS)
                assert supported(effect, param), (effect, param)
                out += bytes([(sample & 0xF0) | (per >> 8), per & 0xFF,
                              ((sample & 0x0F) << 4) | effect, param])
        return bytes(out)


def chord_at(row):
    return [c for c in CHORDS if c[0] <= row][-1]


def shift_octave(note):
    return note[:2] + str(int(note[2]) + 1)


def write_drums(p):
    for bar in range(4):
        b = bar * 16
        for step in (0, 6, 8) + ((11,) if bar % 2 else ()):
            p.put(b + step, KICK_CH, KICK, "C-1")
        p.put(b + 4, SNARE_CH, SNARE, "C-2")
        if bar < 3:
            p.put(b + 12, SNARE_CH, SNARE, "C-2")
        # Off-beat hats a little louder than those on the beat, a 16th
        # pickup before the snare and an open hat to end each bar.
        for step in range(0, 14, 2):
            p.put(b + step, HAT_CH, HAT, "C-3", SET_VOLUME, 56 if step % 4 else 36)
        p.put(b + 3, HAT_CH, HAT, "C-3", SET_VOLUME, 24)
        p.put(b + 14, HAT_CH, OPEN_HAT, "C-3")
        if bar in (0, 2):
            p.put(b + 15, SNARE_CH, SNARE, "C-2", SET_VOLUME, 16)  # ghost note
    # The last bar's fill: a snare crescendo over falling toms (the kick
    # sample played higher), back into the downbeat.
    for step, vol in ((12, 36), (13, 24), (14, 44), (15, 60)):
        p.put(48 + step, SNARE_CH, SNARE, "C-2", SET_VOLUME, vol)
    for step, note in ((12, "A-2"), (13, "E-2"), (14, "C-2"), (15, "G-1")):
        p.put(48 + step, KICK_CH, KICK, note)


def write_bass(p):
    # A driving line, plucked: each note slides down and the row after it
    # fades it out unless a new note comes first.
    steps = [(0, "R"), (3, "R"), (4, "O"), (6, "R"), (8, "R"), (10, "O"), (11, "R"),
             (12, "F"), (14, "O")]
    fifths = {"A-1": "E-2", "F-1": "C-2", "C-2": "G-2", "G-1": "D-2", "E-1": "B-1"}
    notes = {}
    for bar in range(3):
        for step, kind in steps:
            row = bar * 16 + step
            root = chord_at(row)[1]
            notes[row] = {"R": root, "O": shift_octave(root), "F": fifths[root]}[kind]
    # Last bar: G, then the E chord walking up to the A of the first row.
    for step, note in ((0, "G-1"), (3, "G-1"), (4, "G-2"), (6, "G-1"), (8, "E-1"),
                       (10, "E-2"), (11, "E-1"), (12, "G#1"), (14, "B-1"), (15, "D-2")):
        notes[48 + step] = note
    for row, note in sorted(notes.items()):
        p.put(row, BASS_CH, BASS, note, VOLUME_SLIDE, 0x03)
        if row + 1 < ROWS and row + 1 not in notes:
            p.put(row + 1, BASS_CH, effect=VOLUME_SLIDE, param=0x08)


# The melody: a call over Am and F, answered over C and G-E.
# (row, note, length in rows); with its 32-byte cycle the lead sounds two
# octaves above the names, A-2 at 436 Hz.
MELODY = [
    (0, "E-3", 3), (3, "D-3", 1), (4, "C-3", 2), (6, "B-2", 2), (8, "A-2", 4),
    (12, "C-3", 2), (14, "E-3", 2),
    (16, "F-3", 4), (20, "E-3", 2), (22, "C-3", 2), (24, "A-2", 6),
    (32, "E-3", 3), (35, "D-3", 1), (36, "C-3", 2), (38, "D-3", 2), (40, "E-3", 4),
    (44, "G-3", 2), (46, "E-3", 2),
    (48, "D-3", 4), (52, "B-2", 2), (54, "G-2", 2), (56, "G#2", 4), (60, "B-2", 2),
    (62, "D-3", 2),
]


# Notes reached by a quick slide from the pitch before them: the answer
# swoops up into its first note.
SWOOPS = {32}


def melody_cells():
    """The lead's column: notes, a vibrato that deepens on held notes, C00
    at rests."""
    column = [None] * ROWS
    for row, note, length in MELODY:
        column[row] = (note, TONE_PORTA, 0x14) if row in SWOOPS else (note, 0, 0)
        for r in range(row + 1, row + length):
            if length >= 3:
                column[r] = (None, VIBRATO, 0x42 if r > row + 1 else 0x41)
        end = row + length
        if end < ROWS and all(m[0] != end % ROWS for m in MELODY):
            column[end] = (None, SET_VOLUME, 0)
    return column


def write_lead(p):
    column = melody_cells()
    for row, cell in enumerate(column):
        if cell is None:
            continue
        note, effect, param = cell
        p.put(row, LEAD_CH, LEAD if note else 0, note, effect, param)
        # The echo: the same line three rows later (wrapping into the next
        # loop), quieter, on the other side.
        echo = (row + 3) % ROWS
        if note:
            p.put(echo, ECHO_CH, LEAD, note, SET_VOLUME, 16)
        else:
            p.put(echo, ECHO_CH, 0, None, effect, param)


def write_stabs(p):
    # Chord arpeggios on the off-beat eighths, two rows each. A note without
    # a sample number on the second row restarts the arpeggio from the root
    # without touching the volume.
    for row in range(2, ROWS, 4):
        _, note, arp, _ = chord_at(row)
        p.put(row, STAB_CH, STAB, note, ARPEGGIO, arp)
        p.put(row + 1, STAB_CH, 0, note, ARPEGGIO, arp)
        p.put((row + 2) % ROWS, STAB_CH, effect=SET_VOLUME, param=0)


def write_pad(p):
    # One held note a chord, swelling in and easing off: A A G G G# -> A.
    for start, _, _, note in CHORDS:
        length = 8 if start >= 48 else 16
        p.put(start, PAD_CH, PAD, note, SET_VOLUME, 8)
        for r in range(start + 1, start + 4):
            p.put(r, PAD_CH, effect=VOLUME_SLIDE, param=0x10)
        for r in range(start + length - 3, start + length):
            p.put(r, PAD_CH, effect=VOLUME_SLIDE, param=0x01)


def make_pattern():
    p = Pattern()
    write_drums(p)
    write_bass(p)
    write_lead(p)
    write_stabs(p)
    write_pad(p)
    return p.pack()


# ---------------------------------------------------------------- file

def sample_header(sample):
    if sample is None:
        return struct.pack(">22sHBBHH", b"", 0, 0, 0, 0, 1)
    words = len(sample.data) // 2
    loop_start, loop_words = (0, words) if sample.looped else (0, 1)
    return struct.pack(">22sHBBHH", sample.name.encode("ascii"), words, 0,
                       sample.volume, loop_start, loop_words)


def make_module():
    samples = make_samples()
    assert len(samples) == 8
    slots = samples + [None] * (SLOTS - len(samples))
    header = b"vumintro".ljust(20, b"\0")
    header += b"".join(sample_header(s) for s in slots)
    header += bytes([1, 0]) + bytes(128) + b"8CHN"
    pattern = make_pattern()
    data = b"".join(s.data for s in samples)
    module = header + pattern + data
    check_layout(module)
    return module


def check_layout(module):
    assert len(module) == MODULE_SIZE, len(module)
    assert module[950] == 1 and module[951] == 0
    assert module[952:1080] == bytes(128)
    assert module[1080:1084] == b"8CHN"
    lengths = [struct.unpack_from(">H", module, 20 + 30 * i + 22)[0] * 2 for i in range(SLOTS)]
    assert sum(1 for n in lengths if n) == 8 and lengths.count(0) == 23
    assert sum(lengths) == SAMPLE_BYTES
    for i in range(SLOTS):
        _, _, volume, loop_start, loop_words = struct.unpack_from(">HBBHH", module, 20 + 30 * i + 22)
        assert volume <= 64 and (loop_start + loop_words) * 2 <= max(lengths[i], 2)
    assert HEADER_SIZE + ROWS * CHANNELS * 4 + SAMPLE_BYTES == MODULE_SIZE


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "vum.mod")
    module = make_module()
    with open(out, "wb") as f:
        f.write(module)


if __name__ == "__main__":
    main()
