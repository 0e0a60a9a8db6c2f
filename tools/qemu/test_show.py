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
        in_show = machine.wait_for(lambda: machine.video_mode() == MODE_13H, timeout=60)
        check(in_show, "the show started (mode 13h)")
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
        check(b"\r\n".join(rows[:5]) == signoff, "the closing text is on the text screen")
        check(not any(rows[5:]), "nothing below the closing text")
    finally:
        machine.quit()
        check.keep_or_remove(machine.root, label="run kept in")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
