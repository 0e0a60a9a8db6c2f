#!/usr/bin/env python3
"""Renders a MOD file with vumintro-mod and with a peer player from Debian
(openmpt123 or xmp), both mono at 45454 Hz, and compares what the two
should share at the default tempo:

  * note onsets: when each row's note starts (clear on plucked samples
    that die away before the next row),
  * pitch, tick by tick: the frequency each renders in every tick of the
    first seconds (single-voice modules; compared in cents),
  * level, tick by tick, relative to each render's loudest tick (volume
    effects), in dB.

Differences the intro's player has on purpose are named, not hidden: a
tick is one output half (908 bytes at 45454 Hz: 19.976 ms, not 20 ms), the
first half is silent (one tick of latency), the resampling step is a
truncated 24.8 number (notes up to a few cents flat, more for low notes),
finetune is ignored, tempo commands (F20 and above) change nothing, and
effect 8 and most E commands do nothing.

Usage: compare_with_peer.py MODULE [--peer openmpt123|xmp] [--seconds S]
                            [--ours PATH/TO/vumintro-mod]
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 45454
HALF = 908                       # bytes of one output half in mode 2
OUR_TICK = HALF / RATE           # seconds
PEER_TICK = 2.5 / 125            # seconds at the default tempo
PEER_COMMANDS = {
    "openmpt123": ["openmpt123", "--batch", "--samplerate", str(RATE), "--channels", "1",
                   "--filter", "1", "--ramping", "0", "--no-float", "--end-time", "{seconds}",
                   "--output", "{out}", "--force", "{module}"],
    "xmp": ["xmp", "-f", str(RATE), "-m", "-i", "nearest", "-t", "{seconds}", "-o", "{out}",
            "--nocmd", "-q", "{module}"],
}


EXPECTED_DIFFERENCES = [
    "a tick is %.3f ms of output against %.3f ms at tempo 125; the first half is silent"
    % (OUR_TICK * 1000, PEER_TICK * 1000),
    "(both are taken out: each render is cut into its own ticks)",
    "the resampling step is truncated and a loop restarts exactly at its start, so looped",
    "notes play flat by a known amount (allowed for in the pitch figures)",
    "an arpeggio's last period goes on after its row; the peer goes back to the note",
    "effect 5's parameter is also its portamento speed; the peer slides at the remembered one",
    "effect C with a parameter of 128 or more sets volume 0; the peer sets 64",
    "a pattern break's parameter is a plain number (D10 is row 16), not two decimal digits",
    "vibrato moves its position before using it: the swing starts one step earlier",
    "no finetune, no tempo (F20 and above), effect 8 and most E commands do nothing",
]


# ---- the module --------------------------------------------------------

def read_module(path):
    data = open(path, "rb").read()
    sig = data[1080:1084]
    if data[1080] < 32:
        channels, song_at, patterns_at = 4, 470, 600
    else:
        table = {b"M.K.": 4, b"M!K!": 4, b"OKTA": 8}
        if sig in table:
            channels = table[sig]
        elif sig[1:] == b"CHN":
            channels = sig[0] - 48
        elif sig[:3] == b"FLT":
            channels = sig[3] - 48
        elif sig[2:] == b"CH":
            channels = int(sig[:2])
        else:
            sys.exit("not a module: unknown signature %r" % sig)
        song_at, patterns_at = 950, 1084
    song_length = data[song_at]
    orders = list(data[song_at + 2:song_at + 130])

    def cell(pattern, row, channel):
        at = patterns_at + ((pattern * 64 + row) * channels + channel) * 4
        b0, b1, b2, b3 = data[at:at + 4]
        return (b0 & 0xF0) | (b2 >> 4), ((b0 & 0x0F) << 8) | b1, b2 & 0x0F, b3

    return channels, song_length, orders, cell


def first_loop_bytes(path):
    """The loop length of sample 1 in bytes; 0 when it does not loop."""
    loop = struct.unpack(">H", open(path, "rb").read()[48:50])[0] * 2
    return loop if loop > 2 else 0


def note_events(path, seconds):
    """(tick, channel, period) of every note struck in the first `seconds`,
    walking speed changes, breaks and jumps the way both players do."""
    channels, song_length, orders, cell = read_module(path)
    events, tick, order, row, speed = [], 0, 0, 0, 6
    while tick * PEER_TICK < seconds and order < song_length:
        cells = [cell(orders[order], row, c) for c in range(channels)]
        jump = None
        for c, (sample, period, effect, param) in enumerate(cells):
            if effect == 0xF and 0 < param < 32:
                speed = param
            if effect == 0xB:
                jump = (param, 0)
            if effect == 0xD and jump is None:
                jump = (order + 1, min(param, 63))
        for c, (sample, period, effect, param) in enumerate(cells):
            if period and effect not in (3, 5):
                events.append((tick, c, period))
        tick += speed
        if jump:
            order, row = jump
        else:
            row += 1
            if row == 64:
                order, row = order + 1, 0
        if order >= song_length:
            order = 0
    return events


# ---- rendering -----------------------------------------------------------

def render_ours(ours, module, seconds, workdir):
    raw = os.path.join(workdir, "ours.raw")
    subprocess.run([ours, module, "--mode", "2", "--seconds", str(seconds), "--raw", raw],
                   check=True, stdout=subprocess.DEVNULL)
    return [(b - 128) / 128.0 for b in open(raw, "rb").read()]


def render_peer(peer, module, seconds, workdir):
    out = os.path.join(workdir, "peer.wav")
    command = [a.format(seconds=seconds, out=out, module=module) for a in PEER_COMMANDS[peer]]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with wave.open(out) as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2
        frames = w.readframes(w.getnframes())
    return [v / 32768.0 for v in struct.unpack("<%dh" % (len(frames) // 2), frames)]


# ---- analysis ------------------------------------------------------------

def window(signal, start, length):
    a = max(0, int(start * RATE))
    return signal[a:a + int(length * RATE)]


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / len(samples)) if samples else 0.0


def frequency(samples):
    """Rising zero crossings, interpolated; None when there are too few."""
    crossings = []
    mean = sum(samples) / len(samples) if samples else 0
    for i in range(1, len(samples)):
        a, b = samples[i - 1] - mean, samples[i] - mean
        if a < 0 <= b:
            crossings.append(i - 1 + a / (a - b))
    if len(crossings) < 3:
        return None
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def onset(signal, around, before=0.015, after=0.045):
    """The time the level first reaches half the window's peak (1 ms steps)."""
    step = 0.001
    levels = [(t, rms(window(signal, around - before + t, step)))
              for t in [i * step for i in range(int((before + after) / step))]]
    peak = max(level for _, level in levels)
    if peak < 0.01:
        return None
    # An attack only: the level must have been low just before.
    for t, level in levels:
        if level >= peak / 2:
            quiet = [l for tt, l in levels if t - 0.006 <= tt < t - 0.002]
            if quiet and max(quiet) < peak / 4:
                return around - before + t
            return None
    return None


def cents(a, b):
    return 1200 * math.log2(a / b)


WAVE_PERIOD = 32   # bytes per waveform period in the generated modules' samples
SLACK = 8          # cents of measuring error allowed either way


def expected_ratio(peer_frequency, loop_bytes):
    """Our frequency over the peer's for a tone the peer plays exactly: our
    24.8 step is truncated, and a looped sample restarts exactly at its loop
    start, dropping the overshoot (up to one output byte per pass)."""
    exact = peer_frequency * WAVE_PERIOD * 256 / RATE
    step = max(1, math.floor(exact))
    if not loop_bytes:
        return step / exact
    return (loop_bytes * 256 / exact) / math.ceil(loop_bytes * 256 / step)


def compare_pitch(mine, theirs, loop_bytes):
    """(agreeing ticks, compared ticks, ranges of ticks that differ)."""
    agree, compared, ranges = 0, 0, []
    for i, (a, b) in enumerate(zip(mine, theirs)):
        if not (a[0] and b[0]):
            continue
        compared += 1
        d = cents(a[0], b[0])
        if abs(cents(a[0], b[0] * expected_ratio(b[0], loop_bytes))) <= SLACK:
            agree += 1
        elif ranges and ranges[-1][1] == i - 1:
            ranges[-1][1] = i
        else:
            ranges.append([i, i, a[0], b[0]])
    return agree, compared, ranges


def compare_onsets(events, ours, peer):
    lags = []
    for tick, _, _ in sorted(set((t, 0, 0) for t, _, _ in events)):
        o = onset(ours, (tick + 1) * OUR_TICK)   # our first half is silent
        p = onset(peer, tick * PEER_TICK)
        if o is not None and p is not None:
            lags.append(((o - (tick + 1) * OUR_TICK) - (p - tick * PEER_TICK)) * 1000)
    return lags


def tick_tracks(signal, tick_length, first, ticks):
    """Per tick: (frequency or None, level)."""
    track = []
    for i in range(ticks):
        w = window(signal, (first + i) * tick_length + 0.002, tick_length - 0.004)
        level = rms(w)
        track.append((frequency(w) if level > 0.01 else None, level))
    return track


def summarise(name, values, unit, limit):
    if not values:
        print("  %-26s nothing to compare" % name)
        return
    within = sum(1 for v in values if abs(v) <= limit)
    values = sorted(values)
    print("  %-26s %4d compared, median %+7.2f %s, worst %+7.2f %s, %3.0f%% within %g %s"
          % (name, len(values), values[len(values) // 2], unit,
             max(values, key=abs), unit, 100.0 * within / len(values), limit, unit))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("module")
    parser.add_argument("--peer", choices=sorted(PEER_COMMANDS), default="openmpt123")
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("--details", action="store_true", help="list the ticks whose pitch differs")
    parser.add_argument("--ours", default=shutil.which("vumintro-mod") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "host", "vumintro-mod"))
    args = parser.parse_args()

    events = note_events(args.module, args.seconds)
    channels = read_module(args.module)[0]
    voices = len(set(c for _, c, _ in events))
    with tempfile.TemporaryDirectory() as workdir:
        ours = render_ours(args.ours, args.module, args.seconds, workdir)
        peer = render_peer(args.peer, args.module, args.seconds, workdir)

    print("%s against %s: %d channels, %d notes struck in %.1f s"
          % (os.path.basename(args.module), args.peer, channels, len(events), args.seconds))
    summarise("onset lag (ours - peer)", compare_onsets(events, ours, peer), "ms", 2.0)
    ticks = int(min(len(ours) / RATE / OUR_TICK - 1, len(peer) / RATE / PEER_TICK)) - 1
    mine = tick_tracks(ours, OUR_TICK, 1, ticks)
    theirs = tick_tracks(peer, PEER_TICK, 0, ticks)
    if voices == 1:
        agree, compared, ranges = compare_pitch(mine, theirs, first_loop_bytes(args.module))
        print("  %-26s %4d compared, %3.0f%% agree within %d cents of the expected step"
              % ("pitch per tick", compared, 100.0 * agree / max(1, compared), SLACK))
        for first, last, a, b in ranges if args.details else []:
            print("    ticks %3d-%3d differ: ours %.1f Hz, peer %.1f Hz at the first" % (first, last, a, b))
    top_mine = max(l for _, l in mine) or 1
    top_theirs = max(l for _, l in theirs) or 1
    summarise("level per tick", [20 * math.log10((a[1] / top_mine) / (b[1] / top_theirs))
                                 for a, b in zip(mine, theirs)
                                 if a[1] > top_mine / 30 and b[1] > top_theirs / 30], "dB", 1.5)
    silent = sum(1 for a, b in zip(mine, theirs)
                 if (a[1] > top_mine / 30) != (b[1] > top_theirs / 30))
    print("  %-26s %4d ticks sound in one render only" % ("sounding", silent))
    for line in EXPECTED_DIFFERENCES:
        print("  expected: " + line)

if __name__ == "__main__":
    main()
