"""The frame rate the DOS program can show, worked out from its costs: a
model of the frame loop beside the sound interrupt, to tell what a row of
tools/dosbox/benchmark.py is limited by.

The model: the foreground composes a frame in FRAME cycles, stopped by
each sound interrupt (INTERRUPT cycles, at the card's rate, from a free-
running clock), then waits for the start of a retrace (70.09 a second,
each pulse 64 us) and presents. A pulse that falls wholly inside an
interrupt is never seen by the wait, which then takes the next one. With
--ahead, the wait first does up to AHEAD cycles of the coming frame's
work, in pieces of 150 cycles with a poll before each; a pulse that a
piece covers is missed too, and what the wait has not done by the retrace
it sees is added to the next frame's composing.

Usage: frame_rate_model.py FRAME_K INTERRUPT_K [CYCLES...] [--rate R] [--ahead K] [--pattern]
  FRAME_K, INTERRUPT_K: thousands of cycles (tools/dosbox/mix_profile.py)
  CYCLES: DOSBox cycles per millisecond (default 3000 8000 12000 24000)
  --rate: interrupts a second (default 51.65, the sb16's and sbpro2's)
  --ahead: thousands of cycles the retrace wait may work ahead (default 0)
  --pattern: also print the retrace periods the first 20 frames take
Prints frames a second, the lowest and highest over 16 phases of the card's
clock against the retrace.
"""
import argparse

RETRACES_PER_SECOND = 70.09
PULSE_MS = 0.064
PIECE_CYCLES = 150  # the work ahead between two polls
SECONDS = 60
PHASES = 16


class Loop:
    def __init__(self, interrupt_ms, interrupt_period_ms, phase_ms):
        self.interrupt_ms = interrupt_ms
        self.interrupt_period_ms = interrupt_period_ms
        self.phase_ms = phase_ms
        self.retrace_ms = 1000 / RETRACES_PER_SECOND

    def interrupt_start(self, m):
        return self.phase_ms + m * self.interrupt_period_ms

    def work(self, now, work):
        """When `work` ms of the foreground's, started at `now`, are done."""
        m = int((now - self.phase_ms) // self.interrupt_period_ms)
        if now < self.interrupt_start(m) + self.interrupt_ms:  # an interrupt still runs
            now = self.interrupt_start(m) + self.interrupt_ms
        while True:
            m = int((now - self.phase_ms) // self.interrupt_period_ms) + 1
            if now + work <= self.interrupt_start(m):
                return now + work
            work -= self.interrupt_start(m) - now
            now = self.interrupt_start(m) + self.interrupt_ms

    def hidden(self, pulse):
        """True when an interrupt covers the whole pulse starting at `pulse`."""
        n = int((pulse - self.phase_ms) // self.interrupt_period_ms)
        for m in (n - 1, n, n + 1):
            start = self.interrupt_start(m)
            if start <= pulse and pulse + PULSE_MS <= start + self.interrupt_ms:
                return True
        return False

    def shown(self, now, ahead_ms, piece_ms):
        """The retrace a frame composed at `now` is shown at, and how much
        of `ahead_ms` the wait did before it saw that retrace."""
        done = 0.0
        while done < ahead_ms:
            k = int(now / self.retrace_ms)
            if now - k * self.retrace_ms < PULSE_MS and k * self.retrace_ms > 0:
                return k * self.retrace_ms, done  # a poll inside a pulse
            now = self.work(now, piece_ms)
            done += piece_ms
        k = int(now / self.retrace_ms) + 1
        while self.hidden(k * self.retrace_ms):
            k += 1
        return k * self.retrace_ms, done


def run(frame_k, interrupt_k, cycles, rate, phase_ms, frames=None, ahead_k=0.0):
    per_ms = cycles  # DOSBox's fixed cycles are per millisecond
    loop = Loop(interrupt_k * 1000 / per_ms, 1000 / rate, phase_ms)
    frame_ms, ahead_ms, piece_ms = frame_k * 1000 / per_ms, ahead_k * 1000 / per_ms, PIECE_CYCLES / per_ms
    now, shown, periods, owed = 0.0, 0, [], 0.0
    while now < SECONDS * 1000 and (frames is None or shown < frames):
        then, done = loop.shown(loop.work(now, frame_ms + owed), ahead_ms, piece_ms)
        owed = ahead_ms - done
        periods.append(round((then - now) / loop.retrace_ms))
        now, shown = then, shown + 1
    return shown / (now / 1000), periods


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("frame_k", type=float)
    parser.add_argument("interrupt_k", type=float)
    parser.add_argument("cycles", type=int, nargs="*", default=[3000, 8000, 12000, 24000])
    parser.add_argument("--rate", type=float, default=51.65)
    parser.add_argument("--ahead", type=float, default=0.0)
    parser.add_argument("--pattern", action="store_true")
    args = parser.parse_args()
    print("| cycles | frames a second, lowest | highest |")
    print("|---|---|---|")
    for cycles in args.cycles:
        phases = [p * (1000 / args.rate) / PHASES for p in range(PHASES)]
        rates = [run(args.frame_k, args.interrupt_k, cycles, args.rate, p, ahead_k=args.ahead)[0] for p in phases]
        print("| %d | %.1f | %.1f |" % (cycles, min(rates), max(rates)))
        if args.pattern:
            print("periods a frame:", run(args.frame_k, args.interrupt_k, cycles, args.rate, 0.0, 20, args.ahead)[1])


if __name__ == "__main__":
    main()
