"""Cycles of the program's steps on the DOS build, measured in DOSBox: the
profile programs time each step with the 8253 timer at a fixed cycle
count, which DOSBox's dynamic core spends at about one cycle per
instruction (a string instruction counts far less than its iterations).

Usage: mix_profile.py VUMMIX.COM MODULE [MODE [TICKS [CYCLES]]]
       mix_profile.py VUMFRAME.COM [FRAMES [CYCLES [SKIP]]]
Prints a Markdown table: per step, thousands of cycles per run (a sound
interrupt's tick, or a frame) on average and at most.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

PIT_RATE = 1193182


def with_defaults(values, defaults):
    return [int(v) for v in values] + defaults[len(values):]


def main():
    if not dosbox.available():
        print("dosbox not found: skipped")
        return dosbox.SKIP
    com = sys.argv[1]
    if os.path.basename(com).upper().startswith("VUMFRAME"):
        frames, cycles, skip = with_defaults(sys.argv[2:5], [500, 24000, 0])
        files, command = [com], "VUMFRAME %d %d" % (frames, skip)
        title = "frame" if skip == 0 else "frame, %d skipped" % skip
    else:
        module = sys.argv[2]
        mode, ticks, cycles = with_defaults(sys.argv[3:6], [3, 1000, 24000])
        files = [com, (module, "M.MOD")]
        command = "VUMMIX %d %d M.MOD P" % (mode, ticks)
        title = "%s, mode %d" % (os.path.basename(module), mode)
    run = dosbox.Run(files, [command], cycles=cycles)
    try:
        run.run(timeout=280)
        text = run.read("PROFILE.TXT", "r")
        if not text:
            print("no PROFILE.TXT")
            return 1
        lines = [line.split() for line in text.splitlines() if line.strip()]
        runs = int(lines[0][1])
        scale = cycles / PIT_RATE  # thousands of cycles per timer count
        print("| step (%s, %d cycles) | K cycles, mean | K cycles, most |" % (title, cycles))
        print("|---|---|---|")
        total = 0
        for name, count, longest in lines[1:]:
            mean = int(count) * scale / runs
            if name != "frame":
                total += mean
            print("| %s | %.1f | %.1f |" % (name, mean, int(longest) * scale))
        if not title.startswith("frame"):
            print("| all | %.1f | |" % total)
        return 0
    finally:
        run.cleanup()


if __name__ == "__main__":
    sys.exit(main())
