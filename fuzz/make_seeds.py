#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: the test modules of
tools/make_test_modules.py, the built-in module, and crafted files at the
edges of what the loader and the player accept (cut headers, the 15-slot
variant, odd signatures, order 255, song lengths 0 and 200, huge samples,
sample numbers above the count, jumps beyond the song, speed 0 with a break,
offsets past a looped sample's data).

Usage: make_seeds.py OUTPUT_DIR
"""
import importlib.util
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def load_generator():
    path = os.path.join(ROOT, "tools", "make_test_modules.py")
    found = importlib.util.spec_from_file_location("make_test_modules", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


gen = load_generator()
C2 = gen.C2


def base(signature=b"M.K.", channels=4):
    """Two samples (a looped sine, a one-shot pluck) and a few notes."""
    m = gen.Module("seed", channels, signature)
    m.samples += [gen.sine_loop(), gen.pluck(2)]
    m.cell(0, 0, 0, 1, C2)
    m.cell(0, 0, 1, 2, 214)
    m.cell(0, 2, 0, 0, 0, 0xF, 1)
    return m


def patched(data, offset, values):
    out = bytearray(data)
    out[offset:offset + len(values)] = bytes(values)
    return bytes(out)


def sample_words(data, slot, words):
    """Sets the stored length of sample slot `slot` (0-based) to `words`."""
    return patched(data, 20 + 30 * slot + 22, struct.pack(">H", words))


def crafted():
    good = base().bytes()
    vum = open(os.path.join(ROOT, "assets", "vum.mod"), "rb").read()
    yield "vum", vum
    for cut in (0, 1, 600, 1083, 1084, 1084 + 513, len(good) - 7):
        yield "cut_%d" % cut, good[:cut]
    yield "vum_cut_samples", vum[:len(vum) - 1000]
    signatures = [("mkx", b"M!K!", 4), ("okta", b"OKTA", 8), ("flt4", b"FLT4", 4), ("flt9", b"FLT9", 4),
                  ("6chn", b"6CHN", 6), ("0chn", b"0CHN", 4), ("9chn", b"9CHN", 4), ("08ch", b"08CH", 8),
                  ("12ch", b"12CH", 4), ("unknown", b"xxxx", 4), ("below_32", b"\x1fK..", 4)]
    for name, sig, channels in signatures:
        yield "signature_" + name, base(sig, channels).bytes()
    yield "order_255", patched(good, 952 + 100, [255])
    yield "order_254", patched(good, 952 + 3, [254])[:4096]
    yield "song_length_0", patched(good, 950, [0])
    yield "song_length_200", patched(good, 950, [200])
    yield "restart_past_end", patched(good, 951, [127])
    for words in (0x7FFF, 0x8000, 0xFFFF):
        yield "sample_words_%04x" % words, sample_words(good, 0, words)
    yield "loop_past_sample", patched(good, 20 + 26, struct.pack(">HH", 0xFFF0, 0x0100))

    m = base()
    m.cell(0, 1, 2, 0xF1, C2)
    m.cell(0, 1, 3, 0x1F, 428)
    yield "sample_above_count", m.bytes()
    m = base()
    m.orders = [0, 0, 0]
    m.cell(0, 1, 3, 0, 0, 0xB, 0x7F)
    yield "jump_beyond_song", m.bytes()
    m = base()
    m.cell(0, 0, 2, 0, 0, 0xF, 0)
    m.cell(0, 0, 3, 0, 0, 0xD, 0)
    yield "speed_0_break", m.bytes()
    m = base()
    m.cell(0, 0, 2, 0, 0, 0xF, 0)
    m.cell(0, 0, 3, 0, 0, 0xB, 0)
    yield "speed_0_jump", m.bytes()
    m = base()
    m.cell(0, 0, 0, 1, C2, 9, 0xFF)
    m.cell(0, 0, 1, 2, 113, 9, 0x80)
    yield "offset_past_loop", m.bytes()
    m = base()
    m.cell(0, 0, 0, 1, 0xFFF, 0, 0xFF)
    m.cell(0, 0, 1, 1, 1, 3, 0xFF)
    m.cell(0, 1, 1, 1, 0xFFF, 5, 0xFF)
    yield "periods_off_table", m.bytes()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, module in gen.modules():
        write(out_dir, name, module.bytes())
    for name, data in crafted():
        write(out_dir, name, data)


def write(out_dir, name, data):
    with open(os.path.join(out_dir, name + ".mod"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
