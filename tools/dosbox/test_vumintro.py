"""VUMINTRO.COM under DOSBox with one kind of card, run by VUMCHECK.COM.

Usage: test_vumintro.py VUMINTRO.COM VUMCHECK.COM signoff.txt SBTYPE IRQ [WORD] [--users-module]
                        [--seconds N] [--keep-frame FILE] [--keep-dac FILE]

Lets the show run for a few seconds, holds Esc, and checks: the mode
message for the card (none without a card or with a command-line word)
followed by the closing text, nothing else printed; the closing text on
the text screen; return code 0 with a normal end; no file left behind
(with --users-module, a VUM.MOD of the user's is on the drive first and
must come out byte for byte unchanged while the music still plays); the
interrupt vectors and the 8259 masks as before (the card's line may stay
unmasked: the sound stop gives the vector back and leaves the mask);
the last picture holds the title and the banner; sound while a card
plays, silence otherwise. --seconds sets how long the show runs before
Esc (default 6); --keep-frame writes the last picture (64000 palette
indices) to FILE, --keep-dac the DAC's 768 six-bit components then.
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402
import picture  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import checklist  # noqa: E402

MODE_MESSAGES = {
    "none": b"",
    "sb1": b"\r\n8 bit mono 22222 Hz single mode",
    "sb2": b"\r\n8 bit mono 45454 Hz autoinit mode",
    "sbpro2": b"\r\n8 bit stereo 22222 Hz autoinit mode",
    "sb16": b"\r\n8 bit stereo 22222 Hz autoinit mode",
}
SHOW_SECONDS = 6
CHECKER_OUTPUTS = {"CHECK.TXT", "TTY.BIN", "SCREEN.BIN", "FRAME.BIN", "DAC.BIN"}
# Not a module: the run must neither read it nor write over it.
USERS_MODULE = b"a file of the user's that happens to be called VUM.MOD\r\n" * 40


def parse_check(text):
    """CHECK.TXT's lines as {first word: rest split into words}."""
    return {line.split()[0]: line.split()[1:] for line in text.splitlines() if line.strip()}


def snapshot_matches(before, after, irq):
    """Vectors equal; masks equal except that the card's master line may be clear."""
    if before[3:] != after[3:] or before[2] != after[2]:
        return False
    line_bit = (1 << irq) if irq < 8 else 0
    return (int(before[1], 16) & ~line_bit) == (int(after[1], 16) & ~line_bit)


def sound_level(raw):
    """Root mean square of the signed 16-bit samples."""
    count = len(raw) // 2
    if count == 0:
        return 0.0
    samples = struct.unpack("<%dh" % count, raw[:count * 2])
    return (sum(s * s for s in samples[::7]) / len(samples[::7])) ** 0.5


def take_option(args, name, default):
    """The value after `name` in args, both removed; default without it."""
    if name not in args[:-1]:
        return default
    i = args.index(name)
    value = args[i + 1]
    del args[i:i + 2]
    return value


def main():
    users_module = "--users-module" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--users-module"]
    show_seconds = float(take_option(args, "--seconds", SHOW_SECONDS))
    keep_frame = take_option(args, "--keep-frame", None)
    keep_dac = take_option(args, "--keep-dac", None)
    com, checker, signoff_path, sbtype, irq = args[:5]
    word = args[5] if len(args) > 5 else ""
    irq = int(irq)
    if not dosbox.available(need_x=True):
        print("dosbox, Xvfb or xdotool not found: skipped")
        return dosbox.SKIP
    with open(signoff_path, "rb") as f:
        signoff = f.read()
    run = dosbox.Run([com, checker], ["VUMCHECK" + (" " + word if word else "")],
                     sbtype=sbtype, irq=irq, audio=True)
    if users_module:
        with open(os.path.join(run.drive, "VUM.MOD"), "wb") as f:
            f.write(USERS_MODULE)
    files_before = set(os.listdir(run.drive))

    def keys(k):
        if not k.find_window():
            return
        time.sleep(show_seconds)
        # The frame loop looks at the keyboard port once a frame; a press
        # and release that a busy host hands DOSBox together fall between
        # two looks, so Esc stays down until DOSBox has closed its window.
        k.hold_until_closed("Escape", 60)

    check = checklist.Checklist()
    try:
        run.run_with_keys(keys, timeout=90 + show_seconds)
        report = parse_check((run.read("CHECK.TXT", "r") or ""))
        check("exec" in report, "the checker ran the program")
        if "exec" not in report:
            return 1
        exec_line = report["exec"]
        check(exec_line[:6] == ["0000", "return", "00", "type", "00", "frames"],
              "normal end with return code 0 (%s)" % " ".join(exec_line))
        message = b"" if word else MODE_MESSAGES[sbtype]
        tty = run.read("TTY.BIN") or b""
        check(tty == message + signoff,
              "printed the mode message %r, then the closing text (got %r)" % (message, tty[:60]))
        screen = run.read("SCREEN.BIN") or b""
        rows = [screen[r * 160:(r + 1) * 160:2].rstrip(b" ") for r in range(25)]
        lines = signoff.count(b"\r\n") + 1
        check(b"\r\n".join(rows[:lines]) == signoff, "the closing text is on the text screen")
        left = set(os.listdir(run.drive)) - files_before - CHECKER_OUTPUTS
        check(not left, "no file left behind (%s)" % " ".join(sorted(left)))
        if users_module:
            check(run.read("VUM.MOD") == USERS_MODULE, "the user's VUM.MOD is unchanged")
        check(snapshot_matches(report["before"], report["after"], irq),
              "vectors and 8259 masks as before")
        frame = run.read("FRAME.BIN")
        check(frame is not None and len(frame) == 64000, "the last picture was kept")
        dac = run.read("DAC.BIN")
        for keep, data in ((keep_frame, frame), (keep_dac, dac)):
            if data and keep:
                with open(keep, "wb") as f:
                    f.write(data)
        if frame:
            for ok, what in picture.loose_checks(frame):
                check(ok, what)
        level = sound_level(run.read_audio())
        if message:
            check(level > 100, "the card played sound (level %.0f)" % level)
        else:
            check(level < 1, "silence without music (level %.0f)" % level)
    finally:
        check.keep_or_remove(run.root, label="run kept in")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
