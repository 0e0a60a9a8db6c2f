"""How closely an emulator's recording of the tune follows the software
PC's: per second of the tune, the lag at which the loudness envelopes
(40 ms windows) match best and how well they match there. The lags give
the tempo: a recording that plays slower falls further behind.
"""
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dosbox"))
import test_compare as measures  # noqa: E402  (windows, correlation, onset)

SEGMENT_SECONDS = 1.0
LAG_STEP_SECONDS = 0.005
LAG_RANGE_SECONDS = (-0.1, 0.3)   # emulators start their sound late, not early


def wav_mono(path):
    """An 8-bit or 16-bit WAV as (mono samples, rate)."""
    with wave.open(path, "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        data = w.readframes(w.getnframes())
    if width == 1:
        return measures.recorder_mono(path)
    count = len(data) // 2
    values = struct.unpack("<%dh" % count, data[:count * 2])
    return [sum(values[i:i + channels]) / channels for i in range(0, count - channels + 1, channels)], rate


def envelope(samples, rate, start, seconds):
    count = int(round(seconds / measures.WINDOW_SECONDS))
    return [w[0] for w in measures.windows(samples, rate, int(start), count)]


def follow(emulated, reference, seconds):
    """Compares the first `seconds` after the first note. Returns
    (mean correlation, least correlation, tempo ratio emulated/reference,
    per-segment (correlation, lag in seconds))."""
    (e, e_rate), (r, r_rate) = emulated, reference
    e0, r0 = measures.onset(e), measures.onset(r)
    if e0 is None or r0 is None:
        return 0.0, 0.0, 0.0, []
    segments = []
    lags = [LAG_RANGE_SECONDS[0] + i * LAG_STEP_SECONDS
            for i in range(int((LAG_RANGE_SECONDS[1] - LAG_RANGE_SECONDS[0]) / LAG_STEP_SECONDS) + 1)]
    previous = 0.0
    for k in range(int(seconds / SEGMENT_SECONDS)):
        t = k * SEGMENT_SECONDS
        ref = envelope(r, r_rate, r0 + t * r_rate, SEGMENT_SECONDS)
        # Search around the previous segment's lag: the drift is slow.
        candidates = [g for g in lags if abs(g - previous) <= 0.05] if k else lags
        best = max((measures.correlation(envelope(e, e_rate, e0 + (t + g) * e_rate, SEGMENT_SECONDS), ref), g)
                   for g in candidates if e0 + (t + g) * e_rate >= 0)
        if len(envelope(e, e_rate, e0 + (t + best[1]) * e_rate, SEGMENT_SECONDS)) < len(ref):
            break
        segments.append(best)
        previous = best[1]
    if len(segments) < 2:
        return 0.0, 0.0, 0.0, segments
    scores = [c for c, _ in segments]
    times = [k * SEGMENT_SECONDS for k in range(len(segments))]
    lags_found = [g for _, g in segments]
    mt, ml = sum(times) / len(times), sum(lags_found) / len(lags_found)
    slope = (sum((t - mt) * (g - ml) for t, g in zip(times, lags_found)) /
             sum((t - mt) ** 2 for t in times))
    return sum(scores) / len(scores), min(scores), 1 / (1 + slope), segments
