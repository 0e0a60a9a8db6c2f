"""Instructions per sound interrupt of the player's steps, measured on the
DOS build in DOSBox: VUMMIX.COM times each step with the 8253 timer at a
fixed cycle count, which DOSBox's dynamic core spends at about one cycle
per instruction.

Usage: mix_profile.py VUMMIX.COM MODULE [MODE [TICKS [CYCLES]]]
Prints a Markdown table: per step, thousands of cycles per tick.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

PIT_RATE = 1193182


def main():
    if not dosbox.available():
        print("dosbox not found: skipped")
        return dosbox.SKIP
    com, module = sys.argv[1:3]
    mode, ticks, cycles = (list(map(int, sys.argv[3:6])) + [3, 1000, 24000][len(sys.argv) - 3:])[:3]
    run = dosbox.Run([com, (module, "M.MOD")], ["VUMMIX %d %d M.MOD P" % (mode, ticks)], cycles=cycles)
    try:
        run.run(timeout=280)
        text = run.read("PROFILE.TXT", "r")
        if not text:
            print("no PROFILE.TXT")
            return 1
        rows = [line.rsplit(" ", 1) for line in text.splitlines() if line.strip()]
        counts = {name: int(value) for name, value in rows}
        n = counts.pop("ticks")
        print("| step (%s, mode %d, %d cycles) | K cycles per tick |" % (os.path.basename(module), mode, cycles))
        print("|---|---|")
        total = 0
        for name, count in counts.items():
            k = count / PIT_RATE * cycles / n
            total += k
            print("| %s | %.1f |" % (name, k))
        print("| all | %.1f |" % total)
        return 0
    finally:
        run.cleanup()


if __name__ == "__main__":
    sys.exit(main())
