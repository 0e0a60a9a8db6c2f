"""The DOS program against the software PC: the same picture and the same
tune.

Usage: test_compare.py VUMBENCH.COM VUMCHECK.COM vumintro-record SBTYPE IRQ

Runs the benchmark build (which ends its show by itself) under VUMCHECK
in DOSBox, with the sound captured, then has the recorder run the show on
the software PC for the same number of frames with the same card. Checks:
- the last picture DOSBox showed equals the recorder's frame of that
  number, index for index;
- the captured sound carries the recorder's tune with the same notes and
  timing: loudness, pitch and tempo as tune_compare measures them. The capture is
  DOSBox's own, in emulated time (tools/dosbox/dosbox.py), so a busy
  host slows the run but moves no note.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402
import png_indices  # noqa: E402
import tune_compare  # noqa: E402
# The measures, for the tools that take them from here.
from measures import WINDOW_SECONDS, correlation, onset, recorder_mono, windows  # noqa: E402,F401
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import checklist  # noqa: E402

RECORDER_CARDS = {"none": "none", "sb1": "sb1", "sb2": "sb2", "sbpro2": "sbpro", "sb16": "sb16"}


def main():
    if not dosbox.available(need_x=sys.argv[4] != "none"):
        print("dosbox, Xvfb or xdotool not found: skipped")
        return dosbox.SKIP
    if sys.argv[4] != "none" and not shutil.which("sox"):
        print("sox not found: skipped")
        return dosbox.SKIP
    return compare(*sys.argv[1:6])


def compare(com, checker, recorder, sbtype, irq, assets=None):
    """COM (a .COM or an .EXE) against the recorder, with the assets/ folder
    `assets` of a kit's intro when given."""
    check = checklist.Checklist()

    name = "VUMINTRO.EXE" if com.upper().endswith(".EXE") else "VUMINTRO.COM"
    run = dosbox.Run([(com, name), checker], ["VUMCHECK"], sbtype=sbtype, irq=int(irq),
                     audio=sbtype != "none")
    soft_dir = tempfile.mkdtemp(prefix="vumrecord")
    try:
        run.run(timeout=150)
        words = (run.read("FRAMES.TXT", "r") or "").split()
        frame = run.read("FRAME.BIN")
        check(len(words) >= 2 and frame is not None, "the benchmark build ran and its last picture was kept")
        if check.failures:
            return 1
        frames = int(words[1])
        wav = os.path.join(soft_dir, "show.wav")
        subprocess.run([recorder, "--frames", str(frames), "--png-dir", soft_dir, "--every", str(frames),
                        "--wav", wav, "--card", RECORDER_CARDS[sbtype], "--port", "220", "--irq", irq] +
                       (["--assets", assets] if assets else []),
                       check=True, stdout=subprocess.DEVNULL, cwd=soft_dir)  # its own vum.mod
        _, _, soft_frame = png_indices.read_indices(os.path.join(soft_dir, "frame-%05d.png" % frames))
        differing = [i for i in range(64000) if frame[i] != soft_frame[i]]
        rows = sorted({i // 320 for i in differing})
        check(not differing, "frame %d equals the software PC's (%d pixels differ%s)" % (
            frames, len(differing), ", rows %d-%d" % (rows[0], rows[-1]) if rows else ""))
        if sbtype != "none":
            capture = os.path.join(soft_dir, "dosbox.raw")
            with open(capture, "wb") as f:
                f.write(run.read_audio())
            tune_compare.compare_tunes(["-t", "raw", "-e", "signed", "-b", "16", "-r", str(dosbox.MIXER_RATE),
                                        "-c", "2", capture], wav, check, "DOSBox")
    finally:
        check.keep_or_remove(run.root, soft_dir, label="runs kept in")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
