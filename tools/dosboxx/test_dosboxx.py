"""The DOS program under DOSBox-X against the software PC: the same picture
and the same tune.

Usage: test_dosboxx.py VUMBENCH.COM VUMCHECK.COM vumintro-record SBTYPE IRQ

Runs the benchmark build (which ends its show by itself) under VUMCHECK in
DOSBox-X (the emulators package's WebAssembly build, in Node, in real
time), then has the recorder run the show on the software PC for the same
number of frames with the same card. Checks:
- the last picture DOSBox-X showed equals the recorder's frame of that
  number, index for index;
- the sound carries the recorder's tune: DOSBox-X mixes to 22050 stereo
  frames/s while the recorder keeps the card's own byte rate, so sox brings
  both to one rate first. Then, in 40 ms windows after lining the two up at
  the first note: loudness envelopes correlate; zero-crossing rates below
  1500 Hz (a band both keep whole) agree in pattern and in level, which is
  the pitch; and the tempo: from one 1 s segment to the next, the shift
  that lines them up stays the same (within 1 %).
Skipped (77) without node, the emulators package or sox.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import png_indices  # noqa: E402
import test_compare  # noqa: E402

SKIP = 77
RATE = 22050                 # DOSBox-X's mixer: interleaved stereo frames per second
PITCH_BAND = 1500            # Hz: zero crossings are counted below this
RUN_SECONDS = 120            # the show takes about 15 s of real time
SEGMENT_WINDOWS = 25         # 1 s segments, each lined up on its own
LAG_SEARCH, LAG_STEP = 3000, 25  # samples searched around the previous segment's shift
RECORDER_CARDS = test_compare.RECORDER_CARDS


def tools_missing():
    if not shutil.which("node"):
        return "node"
    if not os.path.exists(os.path.join(HERE, "node_modules", "emulators", "package.json")):
        return "the emulators package (tools/install-deps)"
    if not shutil.which("sox"):
        return "sox"
    return None


def run_dosboxx(out_dir, bench, checker, sbtype, irq):
    """The benchmark build under VUMCHECK; True when the run came to its end."""
    code = subprocess.run(["node", os.path.join(HERE, "run_show.js"), out_dir, sbtype, irq,
                           str(RUN_SECONDS), "VUMCHECK", "VUMINTRO.COM=" + bench, checker],
                          timeout=RUN_SECONDS + 60).returncode
    return code == 0


def mono_at_common_rate(sox_input, band=None):
    """Mono samples at RATE through sox, optionally low-passed at band Hz."""
    effects = ["sinc", "-%d" % band] if band else []
    out = subprocess.run(["sox"] + sox_input + ["-t", "raw", "-e", "signed", "-b", "16", "-c", "1",
                                                "-r", str(RATE), "-"] + effects,
                         capture_output=True, check=True).stdout
    n = len(out) // 2
    return list(struct.unpack("<%dh" % n, out[:2 * n]))


def dosboxx_input(path):
    return ["-t", "raw", "-e", "floating-point", "-b", "32", "-r", str(RATE), "-c", "2", path]


def segment_lag(dos, start, envelope, around):
    """The shift (samples) near `around` at which DOSBox-X's loudness from
    start follows envelope best, with that correlation."""
    def fit(g):
        got = test_compare.windows(dos, RATE, start + g, len(envelope))
        return test_compare.correlation([w[0] for w in got], envelope) if len(got) == len(envelope) else -1.0
    lag = max(range(around - LAG_SEARCH, around + LAG_SEARCH + 1, LAG_STEP), key=fit)
    return lag, fit(lag)


def compare_sound(capture, recorder_wav, check):
    """Segment by segment, each lined up on its own: a busy host can make
    the emulator drop or repeat a few milliseconds of sound now and then,
    and the tune must still be the same around such a seam."""
    dos = mono_at_common_rate(dosboxx_input(capture))
    soft = mono_at_common_rate([recorder_wav])
    d0, s0 = test_compare.onset(dos), test_compare.onset(soft)
    check(d0 is not None and s0 is not None, "both recordings have sound")
    if d0 is None or s0 is None:
        return
    ref = test_compare.windows(soft, RATE, s0, 10 ** 9)
    size = int(RATE * test_compare.WINDOW_SECONDS)
    segments = [ref[k:k + SEGMENT_WINDOWS] for k in range(0, len(ref) - SEGMENT_WINDOWS + 1, SEGMENT_WINDOWS)]
    check(len(segments) >= 8, "%d segments of %d ms compared" % (len(segments), SEGMENT_WINDOWS * size * 1000 // RATE))
    lags, fits = [], []
    for i, seg in enumerate(segments):
        lag, fit = segment_lag(dos, d0 + i * SEGMENT_WINDOWS * size, [w[0] for w in seg], lags[-1] if lags else 0)
        lags.append(lag)
        fits.append(fit)
    median_fit = sorted(fits)[len(fits) // 2]
    good = sum(1 for f in fits if f > 0.9) / max(1, len(fits))
    check(median_fit > 0.95 and good >= 0.8, "loudness envelopes match (median correlation %.3f, %d%% of "
          "segments above 0.9)" % (median_fit, good * 100))

    dos_band = mono_at_common_rate(dosboxx_input(capture), PITCH_BAND)
    soft_band = mono_at_common_rate([recorder_wav], PITCH_BAND)
    got, want = [], []
    for i, lag in enumerate(lags):
        offset = i * SEGMENT_WINDOWS * size
        got += [w[1] for w in test_compare.windows(dos_band, RATE, d0 + offset + lag, SEGMENT_WINDOWS)]
        want += [w[1] for w in test_compare.windows(soft_band, RATE, s0 + offset, SEGMENT_WINDOWS)]
    pattern = test_compare.correlation(got, want)
    check(pattern > 0.9, "zero-crossing rates below %d Hz match (correlation %.3f)" % (PITCH_BAND, pattern))
    pitch = sum(got) / max(1, sum(want))
    check(0.97 < pitch < 1.03, "same pitch: crossings in DOSBox-X / software PC = %.3f" % pitch)

    # The lag stays put from segment to segment when the tempo is the same;
    # a seam moves it once, which the median passes over.
    steps = sorted(b - a for a, b in zip(lags, lags[1:]))
    tempo = 1 + steps[len(steps) // 2] / (SEGMENT_WINDOWS * size) if steps else 0
    check(0.99 < tempo < 1.01, "same tempo: DOSBox-X takes %.4f times as long" % tempo)


def main():
    bench, checker, recorder, sbtype, irq = sys.argv[1:6]
    missing = tools_missing()
    if missing:
        print("%s not found: skipped" % missing)
        return SKIP
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    root = tempfile.mkdtemp(prefix="vumdosboxx")
    box_dir, soft_dir = os.path.join(root, "dosboxx"), os.path.join(root, "recorder")
    os.makedirs(soft_dir)
    try:
        finished = run_dosboxx(box_dir, bench, checker, sbtype, irq)
        report = os.path.join(box_dir, "FRAMES.TXT")
        words = open(report).read().split() if os.path.exists(report) else []
        frame_path = os.path.join(box_dir, "FRAME.BIN")
        check(finished and len(words) >= 2 and os.path.exists(frame_path),
              "the benchmark build ran to its end and its last picture was kept")
        if failures:
            return 1
        frames = int(words[1])
        with open(frame_path, "rb") as f:
            frame = f.read()
        wav = os.path.join(soft_dir, "show.wav")
        subprocess.run([recorder, "--frames", str(frames), "--png-dir", soft_dir, "--every", str(frames),
                        "--wav", wav, "--card", RECORDER_CARDS[sbtype], "--port", "220", "--irq", irq],
                       check=True, stdout=subprocess.DEVNULL, cwd=soft_dir)
        _, _, soft_frame = png_indices.read_indices(os.path.join(soft_dir, "frame-%05d.png" % frames))
        differing = sum(1 for i in range(64000) if frame[i] != soft_frame[i])
        check(differing == 0, "frame %d equals the software PC's (%d pixels differ)" % (frames, differing))
        if sbtype != "none":
            compare_sound(os.path.join(box_dir, "SOUND.F32"), wav, check)
    finally:
        if failures:
            print("runs kept in", root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
