"""An emulator's recording of the tune against the recorder's WAV.

Emulators mix to a rate of their own (DOSBox 44100, DOSBox-X 22050 frames
per second) while the recorder keeps the card's byte rate, so sox brings
both to COMMON_RATE first. The recordings are lined up at the first note
and then compared one 1 s segment at a time, each lined up on its own: a
busy host can make an emulator drop or repeat a few milliseconds of sound
now and then, and the tune must still be the same around such a seam.
- loudness: the envelopes (40 ms windows) correlate in most segments;
- pitch: zero-crossing rates below PITCH_BAND, a band both recordings
  keep whole, agree in pattern and in level;
- tempo: the shift that lines a segment up stays the same from one
  segment to the next (a seam moves it once; the median passes over it).
"""
import struct
import subprocess

from measures import WINDOW_SECONDS, correlation, onset, windows

COMMON_RATE = 22050
PITCH_BAND = 1000                # Hz
SEGMENT_WINDOWS = 25             # 1 s
LAG_SEARCH, LAG_STEP = 3000, 25  # samples searched around the previous segment's shift


def mono_at_common_rate(sox_input, band=None):
    """Mono samples at COMMON_RATE through sox, low-passed at band Hz if given."""
    effects = ["sinc", "-%d" % band] if band else []
    out = subprocess.run(["sox"] + sox_input + ["-t", "raw", "-e", "signed", "-b", "16", "-c", "1",
                                                "-r", str(COMMON_RATE), "-"] + effects,
                         capture_output=True, check=True).stdout
    n = len(out) // 2
    return list(struct.unpack("<%dh" % n, out[:2 * n]))


def segment_lag(samples, start, envelope, around):
    """The shift near `around` at which the loudness from start follows
    envelope best, and that correlation."""
    def fit(g):
        got = windows(samples, COMMON_RATE, start + g, len(envelope))
        return correlation([w[0] for w in got], envelope) if len(got) == len(envelope) else -1.0
    lag = max(range(around - LAG_SEARCH, around + LAG_SEARCH + 1, LAG_STEP), key=fit)
    return lag, fit(lag)


def compare_tunes(capture, recorder_wav, check, emulator):
    """capture: sox's input arguments for the emulator's recording."""
    emu, soft = mono_at_common_rate(capture), mono_at_common_rate([recorder_wav])
    e0, s0 = onset(emu), onset(soft)
    check(e0 is not None and s0 is not None, "both recordings have sound")
    if e0 is None or s0 is None:
        return
    ref = windows(soft, COMMON_RATE, s0, 10 ** 9)
    size = int(COMMON_RATE * WINDOW_SECONDS)
    step = SEGMENT_WINDOWS * size
    segments = [ref[k:k + SEGMENT_WINDOWS] for k in range(0, len(ref) - SEGMENT_WINDOWS + 1, SEGMENT_WINDOWS)]
    check(len(segments) >= 8, "%d segments of 1 s compared" % len(segments))
    lags, fits = [], []
    for i, segment in enumerate(segments):
        lag, fit = segment_lag(emu, e0 + i * step, [w[0] for w in segment], lags[-1] if lags else 0)
        lags.append(lag)
        fits.append(fit)
    median_fit = sorted(fits)[len(fits) // 2]
    good = sum(1 for f in fits if f > 0.9) / max(1, len(fits))
    check(median_fit > 0.95 and good >= 0.8, "loudness envelopes match (median correlation %.3f, %d%% of "
          "segments above 0.9)" % (median_fit, good * 100))

    emu_band = mono_at_common_rate(capture, PITCH_BAND)
    soft_band = mono_at_common_rate([recorder_wav], PITCH_BAND)
    got, want = [], []
    for i, lag in enumerate(lags):
        got += [w[1] for w in windows(emu_band, COMMON_RATE, e0 + i * step + lag, SEGMENT_WINDOWS)]
        want += [w[1] for w in windows(soft_band, COMMON_RATE, s0 + i * step, SEGMENT_WINDOWS)]
    pattern = correlation(got, want)
    check(pattern > 0.9, "zero-crossing rates below %d Hz match (correlation %.3f)" % (PITCH_BAND, pattern))
    pitch = sum(got) / max(1, sum(want))
    check(0.96 < pitch < 1.04, "same pitch: crossings in %s / software PC = %.3f" % (emulator, pitch))

    steps = sorted(b - a for a, b in zip(lags, lags[1:]))
    tempo = 1 + steps[len(steps) // 2] / step if steps else 0
    check(0.99 < tempo < 1.01, "same tempo: %s takes %.4f times as long" % (emulator, tempo))
