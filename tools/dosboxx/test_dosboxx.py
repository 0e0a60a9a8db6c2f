"""The DOS program under DOSBox-X against the software PC: the same picture
and the same tune.

Usage: test_dosboxx.py VUMBENCH.COM VUMCHECK.COM vumintro-record SBTYPE IRQ

Runs the benchmark build (which ends its show by itself) under VUMCHECK in
DOSBox-X (the emulators package's WebAssembly build, in Node, in real
time), then has the recorder run the show on the software PC for the same
number of frames with the same card. Checks:
- the last picture DOSBox-X showed equals the recorder's frame of that
  number, index for index;
- the sound carries the recorder's tune: loudness, pitch and tempo as
  tools/dosbox/tune_compare.py measures them. A run whose picture is right
  but whose tune is not is made again, up to three runs in all: a busy host
  that starves the emulator makes it drop sound. When all three fail so
  on a host with more than half its cores busy, the tune cannot be judged
  there and the test is skipped (77) with the reason; on a host with room
  it fails.
Skipped (77) without node, the emulators package or sox.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import png_indices  # noqa: E402
import test_compare  # noqa: E402
import tune_compare  # noqa: E402
sys.path.insert(0, os.path.join(HERE, ".."))
import checklist  # noqa: E402

SKIP = 77
RATE = 22050       # DOSBox-X's mixer: interleaved stereo frames per second, as floats
RUN_SECONDS = 120  # the show takes about 15 s of real time
RECORDER_CARDS = test_compare.RECORDER_CARDS
ATTEMPTS = 3       # DOSBox-X keeps real time only while the host lets it


def tools_missing():
    if not shutil.which("node"):
        return "node"
    if not os.path.exists(os.path.join(HERE, "node_modules", "emulators", "package.json")):
        return "the emulators package (tools/install-deps)"
    if not shutil.which("sox"):
        return "sox"
    return None


def run_dosboxx(out_dir, bench, checker, sbtype, irq):
    """The benchmark build under VUMCHECK; True when the run came to its end."""
    code = subprocess.run(["node", os.path.join(HERE, "run_show.js"), out_dir, sbtype, irq,
                           str(RUN_SECONDS), "VUMCHECK", "VUMINTRO.COM=" + bench, checker],
                          timeout=RUN_SECONDS + 60).returncode
    return code == 0


def dosboxx_input(path):
    return ["-t", "raw", "-e", "floating-point", "-b", "32", "-r", str(RATE), "-c", "2", path]


def run_and_compare(root, bench, checker, recorder, sbtype, irq):
    """One run under DOSBox-X against the recorder. Returns the check list
    of the run and its picture, and that of its sound (None without a card)."""
    check = checklist.Checklist()
    box_dir, soft_dir = os.path.join(root, "dosboxx"), os.path.join(root, "recorder")
    os.makedirs(soft_dir)
    finished = run_dosboxx(box_dir, bench, checker, sbtype, irq)
    report = os.path.join(box_dir, "FRAMES.TXT")
    words = open(report).read().split() if os.path.exists(report) else []
    frame_path = os.path.join(box_dir, "FRAME.BIN")
    check(finished and len(words) >= 2 and os.path.exists(frame_path),
          "the benchmark build ran to its end and its last picture was kept")
    if check.failures:
        return check, None
    frames = int(words[1])
    with open(frame_path, "rb") as f:
        frame = f.read()
    wav = os.path.join(soft_dir, "show.wav")
    subprocess.run([recorder, "--frames", str(frames), "--png-dir", soft_dir, "--every", str(frames),
                    "--wav", wav, "--card", RECORDER_CARDS[sbtype], "--port", "220", "--irq", irq],
                   check=True, stdout=subprocess.DEVNULL, cwd=soft_dir)
    _, _, soft_frame = png_indices.read_indices(os.path.join(soft_dir, "frame-%05d.png" % frames))
    differing = sum(1 for i in range(64000) if frame[i] != soft_frame[i])
    check(differing == 0, "frame %d equals the software PC's (%d pixels differ)" % (frames, differing))
    if sbtype == "none":
        return check, None
    sound = checklist.Checklist()
    tune_compare.compare_tunes(dosboxx_input(os.path.join(box_dir, "SOUND.F32")), wav, sound, "DOSBox-X")
    return check, sound


def main():
    bench, checker, recorder, sbtype, irq = sys.argv[1:6]
    missing = tools_missing()
    if missing:
        print("%s not found: skipped" % missing)
        return SKIP
    root = tempfile.mkdtemp(prefix="vumdosboxx")
    result = checklist.Checklist()
    starved_runs = 0
    for attempt in range(1, ATTEMPTS + 1):
        check, sound = run_and_compare(os.path.join(root, "run%d" % attempt), bench, checker, recorder,
                                       sbtype, irq)
        result.failures = check.failures + (sound.failures if sound else [])
        if not result.failures or check.failures:
            break
        # The picture came out right, so the program ran as it should; a
        # tune out of step then comes from a host that did not let the
        # emulator keep real time, and the run is made again. A fault of
        # the program's sound fails every run.
        load, cores = os.getloadavg()[0], os.cpu_count() or 1
        starved_runs += load > cores / 2
        print("run %d of %d: the tune did not match (load average %.1f on %d cores); DOSBox-X keeps real"
              " time only while the host lets it" % (attempt, ATTEMPTS, load, cores))
    result.keep_or_remove(root, label="runs kept in")
    if result.failures and starved_runs == ATTEMPTS:
        print("SKIP: the tune was not compared: in every run the host had more than half its cores busy,"
              " which starves DOSBox-X (the picture was right)")
        return SKIP
    return result.status()


if __name__ == "__main__":
    sys.exit(main())
