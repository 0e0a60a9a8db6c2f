"""The DOSBOX.CONF shipped beside VUMINTRO.COM, started as a user starts it
(`dosbox -conf DOSBOX.CONF` in the program's folder, on an Xvfb display):
the show runs, Esc ends it, and a few seconds later DOSBox is still open
with the closing text on the screen, followed by the line that says how to
close DOSBox; typing EXIT then closes it. The screen is read by SCRDUMP.COM,
typed at the prompt.

Usage: test_shipped_conf.py DOSBOX.CONF VUMINTRO.COM SCRDUMP.COM signoff.txt
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import checklist  # noqa: E402

CLOSE_HINT = b"Type EXIT and press Enter to close DOSBox."
# How long the closing text must stay after the show has ended.
LINGER_SECONDS = 3


def screen_rows(screen):
    return [screen[r * 160:(r + 1) * 160:2].rstrip(b" ") for r in range(25)]


def main():
    conf, com, scrdump, signoff_path = sys.argv[1:5]
    if not dosbox.available(need_x=True):
        print("dosbox, Xvfb or xdotool not found: skipped")
        return dosbox.SKIP
    with open(signoff_path, "rb") as f:
        signoff = f.read().rstrip(b"\r\n").split(b"\r\n")
    run = dosbox.Run([com, scrdump], conf=conf)
    seen = {}

    def user(keys):
        showing = lambda: "VUMINTRO" in keys.title()  # DOSBox's title names the running program
        if not keys.find_window() or not keys.wait_until(showing, 60):
            return
        seen["show"] = True
        # Held until the frame loop has seen it (it reads the port once a frame).
        keys._xdotool("keydown", "--window", keys.window, "Escape")
        ended = keys.wait_until(lambda: not showing(), 60)
        keys._xdotool("keyup", "--window", keys.window, "Escape")
        if not ended:
            return
        time.sleep(LINGER_SECONDS)
        seen["open"] = not keys.wait_closed(0)
        keys.type_line("scrdump")
        dumped = lambda: os.path.getsize(run.file("SCREEN.BIN") or os.devnull) == 4000
        seen["screen"] = keys.wait_until(dumped, 30) and run.read("SCREEN.BIN")
        keys.type_line("exit")

    check = checklist.Checklist()
    try:
        code = run.run_with_keys(user, timeout=150)
        check(seen.get("show"), "the configuration starts the show")
        check(seen.get("open"), "DOSBox is still open %d s after Esc" % LINGER_SECONDS)
        rows = screen_rows(seen.get("screen") or b"")
        top = rows[:len(signoff) + 1]
        check(top == signoff + [CLOSE_HINT],
              "the closing text is on the screen, then how to close DOSBox (got %r)" % top)
        check(code == 0, "EXIT closes DOSBox (status %r)" % code)
    finally:
        check.keep_or_remove(run.root, label="run kept in")
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
