#!/usr/bin/env python3
"""Writes the small MOD files the player's tests, the peer comparison and
the fuzzer's seed corpus use: one module per supported effect, a scale of
plucked notes, a one-note module whose output is easy to derive by hand, an
8-channel module with every channel sounding, and a 15-slot module.

Usage: make_test_modules.py [OUTPUT_DIR]   (default: tests/player/modules)
"""
import math
import os
import struct
import sys

PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
C2 = 428


class Sample:
    def __init__(self, data, volume=64, loop_start=0, loop_length=0):
        assert len(data) % 2 == 0
        self.data = bytes(b & 0xFF for b in data)
        self.volume = volume
        self.loop_start = loop_start      # bytes
        self.loop_length = loop_length    # bytes; 0 = one-shot


class Module:
    def __init__(self, title, channels=4, signature=b"M.K.", old_format=False):
        self.title = title.encode("ascii")[:20]
        self.channels = 4 if old_format else channels
        self.signature = signature
        self.old_format = old_format
        self.samples = []
        self.patterns = []
        self.orders = [0]
        self.restart = 0

    def cell(self, pattern, row, channel, sample=0, period=0, effect=0, param=0):
        while len(self.patterns) <= pattern:
            self.patterns.append([(0, 0, 0, 0)] * (64 * self.channels))
        self.patterns[pattern][row * self.channels + channel] = (sample, period, effect, param)

    def bytes(self):
        slots = 15 if self.old_format else 31
        out = bytearray(self.title.ljust(20, b"\0"))
        for i in range(slots):
            if i < len(self.samples):
                s = self.samples[i]
                loop_words = s.loop_length // 2 if s.loop_length else 1
                out += b"\0" * 22 + struct.pack(">HBBHH", len(s.data) // 2, 0, s.volume,
                                                 s.loop_start // 2, loop_words)
            else:
                out += b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
        out += bytes([len(self.orders), self.restart])
        out += bytes(self.orders + [0] * (128 - len(self.orders)))
        if not self.old_format:
            out += self.signature
        for pattern in self.patterns:
            for sample, period, effect, param in pattern:
                out += bytes([(sample & 0xF0) | (period >> 8), period & 0xFF,
                              ((sample & 0x0F) << 4) | effect, param])
        for s in self.samples:
            out += s.data
        return bytes(out)


def square16():
    """32 bytes of a square wave at +-64, looped: one period per 16 bytes."""
    return Sample([64 if i % 16 < 8 else -64 for i in range(32)], 64, 0, 32)


def sine_loop(volume=64):
    """One period of a sine in 32 bytes, looped: a note plays at rate / 32."""
    return Sample([round(100 * math.sin(2 * math.pi * i / 32)) for i in range(32)], volume, 0, 32)


def pluck(periods=16):
    """A one-shot decaying sine of `periods` periods of 32 bytes: each note
    starts loud and dies away before the next row."""
    n = 32 * periods
    return Sample([round(110 * (1 - i / n) * math.sin(2 * math.pi * i / 32)) for i in range(n)])


def single_voice(title, rows, sample=None, speed=None):
    """Channel 0 plays `rows`: (row, period, effect, param); the note's
    sample is 1 whenever a period is given."""
    m = Module(title)
    m.samples.append(sample or sine_loop())
    m.cell(0, 0, 0)
    if speed is not None:
        m.cell(0, 0, 1, effect=0xF, param=speed)
    for row, period, effect, param in rows:
        m.cell(0, row, 0, 1 if period else 0, period, effect, param)
    return m


def modules():
    yield "one_note", single_voice("one note", [(0, C2, 0, 0)], square16())
    yield "scale", single_voice("scale", [(r, PERIODS[r], 0, 0) for r in range(36)], pluck())
    yield "arpeggio", single_voice("arpeggio", [(0, C2, 0, 0x47), (8, 0, 0, 0x37), (16, 339, 0, 0x0C),
                                                (24, 214, 0, 0)])
    yield "portamento", single_voice("portamento", [(0, C2, 1, 4), (8, C2, 2, 4), (16, 214, 1, 2),
                                                    (24, 214, 0, 0)])
    yield "tone_portamento", single_voice("tone portamento", [
        (0, C2, 0, 0), (4, 214, 3, 8), (8, 0, 3, 0), (12, C2, 5, 0x02), (16, 0, 5, 0), (24, 320, 0, 0)])
    yield "vibrato", single_voice("vibrato", [(0, C2, 4, 0x48), (8, 0, 4, 0), (16, 0, 6, 0x01),
                                              (24, 285, 4, 0x8F)])
    yield "tremolo", single_voice("tremolo", [(0, C2, 7, 0x4F), (8, 0, 7, 0x28), (16, 285, 0, 0)])
    yield "sample_offset", single_voice("sample offset", [(0, C2, 9, 0x01), (4, C2, 9, 0x00),
                                                          (8, 0, 9, 0x02), (12, 320, 0, 0)],
                                        pluck(40))
    yield "volume", single_voice("volume", [(0, C2, 0xC, 0x20), (4, 0, 0xA, 0x20), (8, 0, 0xA, 0x04),
                                            (12, 0, 0xE, 0xA8), (16, 0, 0xE, 0xB8), (20, 0, 0xC, 0x90),
                                            (24, 285, 0, 0)])
    yield "fine_portamento", single_voice("fine portamento", [(0, C2, 0xE, 0x14), (1, 0, 0xE, 0x14),
                                                              (8, 0, 0xE, 0x28), (9, 0, 0xE, 0x28),
                                                              (16, 285, 0, 0)])
    yield "sequence", sequence()
    yield "stress8", stress8()
    yield "old15", old15()


def sequence():
    """Speed, pattern break and position jump over three order positions."""
    m = Module("sequence")
    m.samples.append(pluck())
    m.orders = [0, 1, 2]
    m.restart = 1
    m.cell(0, 0, 0, 1, C2, 0xF, 3)
    m.cell(0, 4, 0, 1, 320, 0xD, 0x10)
    m.cell(1, 16, 0, 1, 214, 0, 0)
    m.cell(1, 20, 0, 1, 285, 0xB, 2)
    m.cell(2, 0, 0, 1, 254, 0xF, 6)
    m.cell(2, 8, 0, 1, 190, 0xD, 0)
    return m


def stress8():
    """Eight channels, every one sounding a looped sample on every row."""
    m = Module("stress 8", 8, b"8CHN")
    for v in (64, 48, 40, 56):
        m.samples.append(sine_loop(v))
    m.samples.append(square16())
    effects = [(0, 0x37), (4, 0x46), (0xA, 0x01), (3, 0x04), (7, 0x34), (0, 0), (1, 1), (2, 1)]
    for row in range(64):
        for ch in range(8):
            effect, param = effects[(ch + row) % 8]
            period = PERIODS[(row * 5 + ch * 7) % 36]
            m.cell(0, row, ch, 1 + (ch + row) % 5, period, effect, param)
    return m


def old15():
    """The 15-slot variant: no signature, four channels."""
    m = Module("old fifteen", old_format=True)
    m.samples.append(sine_loop())
    m.samples.append(pluck())
    m.orders = [0, 0]
    for row in range(0, 64, 4):
        m.cell(0, row, row // 4 % 4, 1 + row // 4 % 2, PERIODS[row // 2 % 36])
    return m


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "player", "modules")
    os.makedirs(out_dir, exist_ok=True)
    for name, module in modules():
        with open(os.path.join(out_dir, name + ".mod"), "wb") as f:
            f.write(module.bytes())


if __name__ == "__main__":
    main()
