"""The DOS program against the software PC: the same picture and the same
tune.

Usage: test_compare.py VUMBENCH.COM VUMCHECK.COM vumintro-record SBTYPE IRQ

Runs the benchmark build (which ends its show by itself) under VUMCHECK
in DOSBox, with the sound captured, then has the recorder run the show on
the software PC for the same number of frames with the same card. Checks:
- the last picture DOSBox showed equals the recorder's frame of that
  number, index for index;
- the captured sound carries the recorder's tune with the same notes and
  timing: DOSBox's mixer resamples and filters, so the comparison is of
  loudness envelopes and zero-crossing rates (pitch) in 40 ms windows,
  after lining the two recordings up at the first note. The capture is
  DOSBox's own, in emulated time (tools/dosbox/dosbox.py), so a busy
  host slows the run but moves no note.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402
import png_indices  # noqa: E402

RECORDER_CARDS = {"none": "none", "sb1": "sb1", "sb2": "sb2", "sbpro2": "sbpro", "sb16": "sb16"}
WINDOW_SECONDS = 0.04
LAG_SAMPLES = range(-1000, 1001, 50)  # DOSBox samples searched around the onset


def dosbox_mono(raw):
    """DOSBox's capture as (mono samples, rate)."""
    count = len(raw) // 4
    frames = struct.unpack("<%dh" % (count * 2), raw[:count * 4])
    return [(frames[i] + frames[i + 1]) / 2 for i in range(0, len(frames), 2)], dosbox.MIXER_RATE


def recorder_mono(path):
    """The recorder's 8-bit WAV as (mono samples, rate)."""
    with wave.open(path, "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        data = w.readframes(w.getnframes())
    if width != 1:
        raise ValueError("recorder WAV is not 8-bit")
    mono = [sum(data[i + c] - 128 for c in range(channels)) / channels
            for i in range(0, len(data), channels)]
    return mono, rate


def windows(samples, rate, start, count):
    """Up to count windows from sample start: (root mean square, zero crossings)."""
    size = int(rate * WINDOW_SECONDS)
    out = []
    for first in range(max(0, start), len(samples) - size, size):
        if len(out) == count:
            break
        w = samples[first:first + size]
        mean = sum(w) / size
        rms = (sum((s - mean) ** 2 for s in w) / size) ** 0.5
        crossings = sum(1 for a, b in zip(w, w[1:]) if (a - mean) * (b - mean) < 0)
        out.append((rms, crossings))
    return out


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return 0.0
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a) ** 0.5
    vb = sum((y - mb) ** 2 for y in b) ** 0.5
    return cov / (va * vb) if va and vb else 0.0


def onset(samples):
    """Index of the first sample above 5% of the loudest one, or None."""
    loudest = max((abs(s) for s in samples), default=0)
    return next((i for i, s in enumerate(samples) if loudest and abs(s) > loudest * 0.05), None)


def compare_sound(dos, soft, check):
    """Lines the recordings up at the first note (searching a little around
    it), then compares per window; the recorder's run is the shorter one."""
    (d, d_rate), (s, s_rate) = dos, soft
    d0, s0 = onset(d), onset(s)
    check(d0 is not None and s0 is not None, "both recordings have sound")
    if d0 is None or s0 is None:
        return
    ref = windows(s, s_rate, s0, 10 ** 9)
    envelope = [w[0] for w in ref]
    lag = max(LAG_SAMPLES, key=lambda g: correlation(
        [w[0] for w in windows(d, d_rate, d0 + g, len(ref))], envelope))
    got = windows(d, d_rate, d0 + lag, len(ref))
    check(len(got) == len(ref) and len(ref) > 50, "%d windows of %d ms compared" % (
        len(got), WINDOW_SECONDS * 1000))
    env = correlation([w[0] for w in got], envelope)
    check(env > 0.95, "loudness envelopes match (correlation %.3f)" % env)
    pitch = correlation([w[1] for w in got], [w[1] for w in ref])
    check(pitch > 0.9, "zero-crossing rates match (correlation %.3f)" % pitch)
    # Correlation ignores scale; the pitch itself must agree, too.
    ratio = sum(w[1] for w in got) / max(1, sum(w[1] for w in ref))
    check(0.85 < ratio < 1.1, "same pitch: crossings in DOSBox / software PC = %.3f" % ratio)
    half = len(ref) // 2  # same tempo: the end is still in step at the same lag
    late = correlation([w[0] for w in got[half:]], envelope[half:])
    check(late > 0.95, "second half still in step (correlation %.3f)" % late)


def main():
    if not dosbox.available(need_x=sys.argv[4] != "none"):
        print("dosbox, Xvfb or xdotool not found: skipped")
        return dosbox.SKIP
    return compare(*sys.argv[1:6])


def compare(com, checker, recorder, sbtype, irq):
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    run = dosbox.Run([(com, "VUMINTRO.COM"), checker], ["VUMCHECK"], sbtype=sbtype, irq=int(irq),
                     audio=sbtype != "none")
    soft_dir = tempfile.mkdtemp(prefix="vumrecord")
    try:
        run.run(timeout=150)
        words = (run.read("FRAMES.TXT", "r") or "").split()
        frame = run.read("FRAME.BIN")
        check(len(words) >= 2 and frame is not None, "the benchmark build ran and its last picture was kept")
        if failures:
            return 1
        frames = int(words[1])
        wav = os.path.join(soft_dir, "show.wav")
        subprocess.run([recorder, "--frames", str(frames), "--png-dir", soft_dir, "--every", str(frames),
                        "--wav", wav, "--card", RECORDER_CARDS[sbtype], "--port", "220", "--irq", irq],
                       check=True, stdout=subprocess.DEVNULL, cwd=soft_dir)  # its own vum.mod
        _, _, soft_frame = png_indices.read_indices(os.path.join(soft_dir, "frame-%05d.png" % frames))
        differing = [i for i in range(64000) if frame[i] != soft_frame[i]]
        rows = sorted({i // 320 for i in differing})
        check(not differing, "frame %d equals the software PC's (%d pixels differ%s)" % (
            frames, len(differing), ", rows %d-%d" % (rows[0], rows[-1]) if rows else ""))
        if sbtype != "none":
            compare_sound(dosbox_mono(run.read_audio()), recorder_mono(wav), check)
    finally:
        if failures:
            print("runs kept in", run.root, soft_dir)
        else:
            run.cleanup()
            shutil.rmtree(soft_dir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
