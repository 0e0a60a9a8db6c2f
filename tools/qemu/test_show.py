"""VUMINTRO.IMG, the product floppy, in QEMU with a Sound Blaster 16: it
boots into the show, Esc ends it, the closing text stands on the text
screen, the return code is 0 and no file is left behind (the scratch
module was deleted).

Usage: test_show.py VUMINTRO.IMG signoff.txt
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemu  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import checklist  # noqa: E402

MODE_13H = 0x13


def play_and_end(machine, signoff, check, while_playing=None):
    """Waits for the show (and then runs `while_playing(machine, check)`);
    Esc ends it: return code 0, no file left behind, the closing text
    alone at the top of the text screen."""
    in_show = machine.wait_for(lambda: machine.video_mode() == MODE_13H, timeout=60)
    check(in_show, "the show started (mode 13h)")
    if in_show and while_playing:
        while_playing(machine, check)
    # The frame loop looks at the keyboard port once a frame; Esc is
    # pressed again until the program has ended.
    def press_esc_and_look():
        machine.press("esc")
        return machine.ended()
    ended = in_show and machine.wait_for(press_esc_and_look, timeout=60)
    check(ended, "Esc ended the show")
    records, _ = machine.report()
    check(records[-1:] == [("exit", 0)], "return code 0 (%s)" % records[-1:])
    check(not [r for r in records if r[0] == "file"], "no file left behind")
    rows = machine.text_rows()
    lines = signoff.split(b"\r\n")
    check(rows[:len(lines)] == lines, "the closing text is on the text screen")
    check(not any(rows[len(lines):]), "nothing below the closing text")


def main():
    image, signoff_path = sys.argv[1:3]
    if not qemu.available():
        print("%s not found: skipped" % qemu.QEMU)
        return qemu.SKIP
    with open(signoff_path, "rb") as f:
        signoff = f.read()
    check = checklist.Checklist()

    machine = qemu.Machine(image, sound=True)
    try:
        play_and_end(machine, signoff, check)
    finally:
        machine.quit()
        check.keep_or_remove(machine.root, label="run kept in")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
