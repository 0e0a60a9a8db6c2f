"""A kit intro's floppy, VUMINTRO.IMG, booted in QEMU with a Sound Blaster
16: the show starts, its tune follows the recorder's with --assets of
the same intro (loudness envelope and tempo), Esc ends it with return
code 0, the intro's closing text stands on the text screen and no file is
left behind.

Usage: test_kit_qemu.py vumintro-kit vumintro-record INPUTS TUNE
                        [--exe BENCH_IMAGE vumintro-pack vumintro-floppy BOOT.BIN CHECK_LAYER.BIN]

With --exe the tune is too large for the .COM: the kit writes
VUMINTRO.EXE, which the floppy's layer loads as DOS loads an .EXE, and
whose scratch module (as large as the tune) it keeps in extended memory.
Then the benchmark build with the intro's assets (an .EXE too), on a
floppy whose layer reports the last picture, is compared with the
recorder as the built-in one is (tools/qemu/test_compare.py): the same
texts, the same last picture, the same tune.
"""
import importlib.util
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
QEMU_TOOLS = os.path.join(HERE, "..", "..", "tools", "qemu")
sys.path.insert(0, QEMU_TOOLS)
import qemu  # noqa: E402
import sound_match  # noqa: E402
import test_show  # noqa: E402
sys.path.insert(0, os.path.join(QEMU_TOOLS, ".."))
import checklist  # noqa: E402

SOUND_SECONDS = 8          # compared, from the first note
HEARD_SECONDS = SOUND_SECONDS + 4  # the first note may come a few seconds in
TEMPO_TOLERANCE = 0.02     # QEMU's card plays about 1 % slow
# A kit's tune may be busier than the built-in one, and QEMU resamples it:
# its envelope follows the recorder's a little less closely (0.95 on
# average for tests/player/modules/stress8.mod); another tune gives 0.2.
LEAST_MEAN_CORRELATION = 0.9
LEAST_CORRELATION = 0.85

FRAMES_PER_SECOND = 70


def wav_seconds(path):
    """Seconds of sound in a WAV file that QEMU is still writing."""
    try:
        with open(path, "rb") as f:
            header = f.read(44)
        channels, rate, _, _, bits = struct.unpack("<HIIHH", header[22:36])
        return (os.path.getsize(path) - 44) / (rate * channels * bits // 8)
    except (OSError, struct.error, ZeroDivisionError):
        return 0


ASSET_FILES = ["font8x8.bin", "crawl.txt", "title.bin", "banner.bin", "signoff.txt", "tune.mod", "palette.bin"]


def compare_benchmark(bench_args, assets, recorder, signoff, work):
    """The benchmark build with the intro's assets on a checking floppy,
    against the recorder."""
    bench_image, pack, floppy, boot, layer = bench_args
    bench = os.path.join(work, "bench", "VUMBENCH.COM")
    os.makedirs(os.path.dirname(bench))
    files = [os.path.join(assets, n) for n in ASSET_FILES if os.path.exists(os.path.join(assets, n))]
    subprocess.run([pack, bench_image, bench] + files, check=True, stdout=subprocess.DEVNULL)
    exe = bench[:-4] + ".EXE"
    if not os.path.exists(exe):
        print("FAIL the benchmark build with the intro's assets is an .EXE")
        return 1
    image = os.path.join(work, "bench", "VUMBENCH.IMG")
    subprocess.run([floppy, boot, layer, image, exe], check=True)
    # By path: sound_match has taken the name test_compare for the DOSBox tools' module.
    spec = importlib.util.spec_from_file_location("qemu_test_compare", os.path.join(QEMU_TOOLS, "test_compare.py"))
    qemu_compare = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(qemu_compare)
    return qemu_compare.compare(image, recorder, signoff, assets)


def main():
    kit, recorder, inputs, tune = sys.argv[1:5]
    exe = "--exe" in sys.argv[5:]
    bench_args = sys.argv[6:11] if exe else None
    if not qemu.available():
        print("%s not found: skipped" % qemu.QEMU)
        return qemu.SKIP
    if not os.path.exists(tune):
        print("%s not there (no real modules here): %s" % (tune, "FAIL" if os.environ.get("CI") == "true" else "skipped"))
        return 1 if os.environ.get("CI") == "true" else qemu.SKIP
    check = checklist.Checklist()
    work = tempfile.mkdtemp(prefix="vumkitqemu")
    folder = os.path.join(work, "intro")
    subprocess.run([kit, "--out", folder, "--text", os.path.join(inputs, "ad.txt"),
                    "--signoff", os.path.join(inputs, "bye.txt"), "--tune", tune],
                   check=True, stdout=subprocess.DEVNULL)
    program = "VUMINTRO.EXE" if exe else "VUMINTRO.COM"
    check(os.path.exists(os.path.join(folder, program)), "the kit wrote %s" % program)
    with open(os.path.join(folder, "assets", "signoff.txt"), "rb") as f:
        signoff = f.read()

    reference = os.path.join(work, "recorder.wav")
    subprocess.run([recorder, "--assets", os.path.join(folder, "assets"), "--card", "sb16", "--port", "220", "--irq", "5",
                    "--frames", str(HEARD_SECONDS * FRAMES_PER_SECOND), "--wav", reference],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)

    machine = qemu.Machine(os.path.join(folder, "VUMINTRO.IMG"), sound=True)
    try:
        def listen(machine, check):
            check(machine.wait_for(lambda: wav_seconds(machine.audio_file) >= HEARD_SECONDS, timeout=150),
                  "%d seconds of sound" % HEARD_SECONDS)
        test_show.play_and_end(machine, signoff, check, listen)
        machine.quit()
        mean, least, tempo, segments = sound_match.follow(sound_match.wav_mono(machine.audio_file),
                                                          sound_match.wav_mono(reference), SOUND_SECONDS)
        check(len(segments) == SOUND_SECONDS and mean > LEAST_MEAN_CORRELATION and least > LEAST_CORRELATION,
              "the tune follows the recorder's: %d seconds compared, correlation %.3f on average, %.3f at least" % (
                  len(segments), mean, least))
        check(abs(tempo - 1) <= TEMPO_TOLERANCE, "tempo QEMU / software PC = %.3f" % tempo)
        if bench_args:
            check(compare_benchmark(bench_args, os.path.join(folder, "assets"), recorder, signoff, work) == 0,
                  "the benchmark build with the intro's assets matches the recorder")
    finally:
        machine.quit()
        check.keep_or_remove(machine.root, work, label="run kept in")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
