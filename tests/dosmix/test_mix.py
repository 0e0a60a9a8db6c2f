"""VUMMIX.COM under DOSBox renders the same bytes as vumintro-mod --raw on
the software PC: the built-in tune and the stress module in every output
mode, every effect module in the stereo mode.

Usage: test_mix.py VUMMIX.COM vumintro-mod vum.mod MODULE_DIR
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox"))
import dosbox  # noqa: E402

TICKS = 1500


def cases(builtin, module_dir):
    """(module path, mode) pairs to render."""
    effects = sorted(f for f in os.listdir(module_dir) if f.endswith(".mod") and "stress" not in f)
    stress = sorted(f for f in os.listdir(module_dir) if "stress" in f)
    for mode in (1, 2, 3):
        yield builtin, mode
        for name in stress:
            yield os.path.join(module_dir, name), mode
    for name in effects:
        yield os.path.join(module_dir, name), 3


def main():
    if not dosbox.available():
        print("dosbox not found: skipped")
        return dosbox.SKIP
    com, mod_tool, builtin, module_dir = sys.argv[1:5]
    work = list(cases(builtin, module_dir))
    files = [com] + [(path, "M%d.MOD" % i) for i, (path, _) in enumerate(work)]
    commands = []
    for i, (_, mode) in enumerate(work):
        commands += ["VUMMIX %d %d M%d.MOD" % (mode, TICKS, i), "IF ERRORLEVEL 1 ECHO %d> FAILED%d.TXT" % (i, i),
                     "REN MIX.RAW R%d.RAW" % i]
    run = dosbox.Run(files, commands, cycles=200000)
    failures = 0
    try:
        run.run(timeout=280)
        with tempfile.TemporaryDirectory() as tmp:
            for i, (path, mode) in enumerate(work):
                want_file = os.path.join(tmp, "want%d.raw" % i)
                subprocess.run([mod_tool, path, "--mode", str(mode), "--ticks", str(TICKS), "--raw", want_file],
                               check=True, stdout=subprocess.DEVNULL)
                with open(want_file, "rb") as f:
                    want = f.read()
                got = run.read("R%d.RAW" % i) or b""
                label = "%s mode %d" % (os.path.basename(path), mode)
                if got == want:
                    print("ok %s: %d bytes" % (label, len(got)))
                    continue
                failures += 1
                first = next((k for k in range(min(len(got), len(want))) if got[k] != want[k]),
                             min(len(got), len(want)))
                print("FAIL %s: %d bytes, want %d; first difference at byte %d (half %d)"
                      % (label, len(got), len(want), first, first // (len(want) // TICKS or 1)))
    finally:
        run.cleanup()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
