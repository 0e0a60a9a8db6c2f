"""Measures of a recording of the tune: loudness and zero crossings in
40 ms windows, correlation, the first note."""
import wave

WINDOW_SECONDS = 0.04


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
