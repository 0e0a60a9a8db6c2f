"""Frames per second of VUMBENCH.COM in DOSBox at fixed cycle counts, with
each Sound Blaster type DOSBox offers (the program's output mode follows
the DSP version: sb1 mode 1, sb2 mode 2, sbpro2 and sb16 mode 3) and with
no card.

Usage: benchmark.py VUMBENCH.COM [--cards sb1,sb2,sbpro2,sb16,none]
                    [--core dynamic|normal|auto] [--timeout SECONDS] [cycles ...]
Prints a Markdown table, one row per cycle count as it is measured
("stalled" where the show did not end within the timeout, 120 s unless
told). The benchmark build counts the frames it presents over ten seconds
of the real-time clock, after the frames it was built to skip
(VUMBENCH_SKIP_FRAMES), and ends by itself. DOSBox runs the core given
(dynamic unless told; DOSBox's own default, auto, runs real-mode code on
the normal core).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

MACHINES = {3000: "DOSBox default", 8000: "386DX-40", 12000: "486DX-33", 24000: "486DX2-66"}
CARDS = ("sb1", "sb2", "sbpro2", "sb16", "none")


def frames_per_second(com, cycles, card, core, timeout):
    """None when the show did not finish its ten seconds: at a low cycle
    count the sound interrupt can leave the foreground no time at all."""
    run = dosbox.Run([(com, "VUMBENCH.COM")], ["VUMBENCH"], sbtype=card, irq=5, cycles=cycles, core=core)
    try:
        try:
            run.run(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        words = (run.read("FRAMES.TXT", "r") or "").split()
        if len(words) < 6 or int(words[5]) == 0:
            return None
        return int(words[3]) / int(words[5])
    finally:
        run.cleanup()


def parse(arguments):
    cards, cycles, options = list(CARDS), [], {"core": "dynamic", "timeout": 120}
    while arguments:
        word = arguments.pop(0)
        if word == "--core" and arguments:
            options["core"] = arguments.pop(0)
        elif word == "--timeout" and arguments:
            options["timeout"] = int(arguments.pop(0))
        elif word == "--cards" and arguments:
            cards = arguments.pop(0).split(",")
            unknown = [c for c in cards if c not in CARDS]
            if unknown:
                raise SystemExit("unknown card type: %s" % ", ".join(unknown))
        else:
            cycles.append(int(word))
    return cards, cycles or sorted(MACHINES), options


def main():
    if not dosbox.available():
        print("dosbox not found: skipped")
        return dosbox.SKIP
    com = sys.argv[1]
    cards, cycles_list, options = parse(sys.argv[2:])
    print("| cycles | like | " + " | ".join(cards) + " |")
    print("|---|---|" + "---|" * len(cards))
    for cycles in cycles_list:
        cells = []
        for card in cards:
            fps = frames_per_second(com, cycles, card, options["core"], options["timeout"])
            cells.append("%.1f" % fps if fps is not None else "stalled")
        print("| %d | %s | %s |" % (cycles, MACHINES.get(cycles, ""), " | ".join(cells)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
