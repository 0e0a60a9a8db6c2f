"""The DOS program on QEMU against the software PC: the same texts, the
same picture at the same frame and the same tune at the same tempo.

Usage: test_compare.py VUMBENCH.IMG vumintro-record signoff.txt

The image holds the benchmark build (which ends its show by itself after
ten seconds of the real-time clock and leaves FRAMES.TXT) and the layer
that reports the teletype text and the last picture. QEMU's VGA does not
pace the retrace, so the show runs far ahead of 70 frames a second; the
recorder renders the same number of frames. Checks:
- the mode message of the Sound Blaster 16, then the closing text;
- the last picture equals the recorder's frame of that number;
- the sound follows the recorder's loudness envelope, and its tempo is
  the recorder's within 2 %.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import png_indices  # noqa: E402
import qemu  # noqa: E402
import sound_match  # noqa: E402
sys.path.insert(0, os.path.join(HERE, ".."))
import checklist  # noqa: E402

MODE_MESSAGE = b"\r\n8 bit stereo 22222 Hz autoinit mode"
SOUND_SECONDS = 8          # compared, from the first note
TEMPO_TOLERANCE = 0.02


def compare_sound(emulated, reference, check):
    mean, least, tempo, segments = sound_match.follow(emulated, reference, SOUND_SECONDS)
    check(len(segments) == SOUND_SECONDS, "%d seconds of sound compared" % len(segments))
    check(mean > 0.95 and least > 0.85,
          "loudness envelopes match (correlation %.3f on average, %.3f at least)" % (mean, least))
    check(abs(tempo - 1) <= TEMPO_TOLERANCE, "tempo QEMU / software PC = %.3f" % tempo)


def compare(image, recorder, signoff, assets=None):
    """The checks above for the floppy `image`, against the recorder with
    `assets` (a folder of an intro's assets) or the built-in ones."""
    check = checklist.Checklist()
    machine = qemu.Machine(image, sound=True)
    soft_dir = tempfile.mkdtemp(prefix="vumrecord")
    try:
        check(machine.wait_for_end(timeout=90), "the benchmark build ended its show")
        machine.quit()
        records, _ = machine.report()
        tty = [r[1] for r in records if r[0] == "tty"]
        check(tty == [MODE_MESSAGE + signoff], "printed the mode message, then the closing text")
        pictures = [r[1] for r in records if r[0] == "picture"]
        files = {r[1]: r[2] for r in records if r[0] == "file"}
        words = files.get("FRAMES.TXT", b"").split()
        check(len(pictures) == 1 and len(words) >= 2, "one picture and the frame count came")
        if check.failures:
            return 1
        frames = int(words[1])
        card = ["--card", "sb16", "--port", "220", "--irq", "5"] + (["--assets", assets] if assets else [])
        subprocess.run([recorder, "--frames", str(frames), "--png-dir", soft_dir, "--every", str(frames)] + card,
                       check=True, stdout=subprocess.DEVNULL, cwd=soft_dir)
        wav = os.path.join(soft_dir, "show.wav")  # the sound of the first seconds only
        subprocess.run([recorder, "--frames", str(70 * (SOUND_SECONDS + 2)), "--wav", wav] + card,
                       check=True, stdout=subprocess.DEVNULL, cwd=soft_dir)
        _, _, soft_frame = png_indices.read_indices(os.path.join(soft_dir, "frame-%05d.png" % frames))
        differing = sum(1 for a, b in zip(pictures[0], soft_frame) if a != b)
        check(differing == 0, "frame %d equals the software PC's (%d pixels differ)" % (frames, differing))
        compare_sound(sound_match.wav_mono(machine.audio_file), sound_match.wav_mono(wav), check)
    finally:
        machine.quit()
        check.keep_or_remove(machine.root, soft_dir, label="runs kept in")
    return check.status()


def main():
    image, recorder, signoff_path = sys.argv[1:4]
    if not qemu.available():
        print("%s not found: skipped" % qemu.QEMU)
        return qemu.SKIP
    with open(signoff_path, "rb") as f:
        return compare(image, recorder, f.read())


if __name__ == "__main__":
    sys.exit(main())
