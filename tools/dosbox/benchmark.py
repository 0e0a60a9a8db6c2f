"""Frames per second of VUMBENCH.COM in DOSBox at fixed cycle counts,
with music in mode 3 (a DSP 4.xx card) and without music.

Usage: benchmark.py VUMBENCH.COM [cycles ...]
Prints a Markdown table. The benchmark build counts the frames it
presents over ten seconds of the real-time clock and ends by itself.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

MACHINES = {8000: "386DX-40", 12000: "486DX-33", 24000: "486DX2-66"}


def frames_per_second(com, cycles, music):
    run = dosbox.Run([com], ["VUMBENCH" + ("" if music else " x")],
                     sbtype="sb16" if music else "none", irq=5, cycles=cycles)
    try:
        run.run(timeout=120)
        words = (run.read("FRAMES.TXT", "r") or "").split()
        if len(words) < 6 or int(words[5]) == 0:
            return None
        return int(words[3]) / int(words[5])
    finally:
        run.cleanup()


def main():
    if not dosbox.available():
        print("dosbox not found: skipped")
        return dosbox.SKIP
    com = sys.argv[1]
    cycles_list = [int(c) for c in sys.argv[2:]] or sorted(MACHINES)
    print("| cycles | like | fps, music (mode 3) | fps, no music |")
    print("|---|---|---|---|")
    for cycles in cycles_list:
        with_music = frames_per_second(com, cycles, True)
        without = frames_per_second(com, cycles, False)
        cell = lambda v: "%.1f" % v if v is not None else "failed"
        print("| %d | %s | %s | %s |" % (cycles, MACHINES.get(cycles, ""), cell(with_music), cell(without)),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
