"""The desktop programs as a user meets them: vumintro in a window on a
private Xvfb display (Esc typed with xdotool), vumintro without any display,
and vumintro-mod --play. Sound goes to SDL's disk driver, so it can be read
back. Exit code 77 (skipped) when Xvfb or xdotool is missing.

Usage: test_window.py VUMINTRO VUMINTRO-MOD MODULE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as r:
        return xvfb, ":" + r.readline().strip()


def audible(path):
    """True when the unsigned 8-bit sound in `path` holds more than silence."""
    data = open(path, "rb").read() if os.path.exists(path) else b""
    return len(data) > 0 and any(abs(b - 128) > 8 for b in data)


def window_show(vumintro, work, attempts=3):
    """Xvfb servers started at the same moment by parallel tests can lose the
    race for a display; the window then cannot open, and the run is tried again."""
    for _ in range(attempts):
        show, out, err = show_in_window(vumintro, work)
        if show.returncode == 0 or b"cannot open a window" not in err:
            break
    check_window_run(show, out, err, work)


def show_in_window(vumintro, work):
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=os.path.join(work, "window.raw"))
    try:
        show = subprocess.Popen([vumintro], cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        xdo = lambda *a: subprocess.run(["xdotool", *a], env=env, capture_output=True, text=True).stdout
        window = None
        for _ in range(100):
            window = (xdo("search", "--name", "^vumintro$").split() or [None])[0]
            if window:
                break
            time.sleep(0.1)
        if not window:
            if show.poll() is not None:
                out, err = show.communicate()
                return show, out, err
            show.kill()
            fail("no window appeared")
        time.sleep(3)  # let the show and its music run
        xdo("windowfocus", window)
        xdo("keydown", "--window", window, "Escape")
        time.sleep(0.3)
        xdo("keyup", "--window", window, "Escape")
        out, err = show.communicate(timeout=20)
    finally:
        xvfb.terminate()
        xvfb.wait()
    return show, out, err


def check_window_run(show, out, err, work):
    if show.returncode != 0:
        fail("vumintro ended with %d: %s" % (show.returncode, err.decode(errors="replace")))
    text = out.decode()
    if "8 bit stereo 22222 Hz autoinit mode" not in text or "BBS" not in text:
        fail("mode message or closing text missing: %r" % text)
    if not audible(os.path.join(work, "window.raw")):
        fail("the window played no music")
    if os.path.exists(os.path.join(work, "vum.mod")):
        fail("the scratch module was left behind")


def no_display(vumintro, work):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["SDL_VIDEODRIVER"] = "x11"
    run = subprocess.run([vumintro], cwd=work, env=env, capture_output=True, text=True, timeout=20)
    lines = run.stderr.strip().splitlines()
    if run.returncode == 0 or len(lines) != 1 or "display" not in lines[0]:
        fail("without a display: code %d, stderr %r" % (run.returncode, run.stderr))
    if os.path.exists(os.path.join(work, "vum.mod")):
        fail("the program ran without a display")


def play_module(vumintro_mod, module, work):
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "play.raw"))
    run = subprocess.run([vumintro_mod, module, "--play", "--seconds", "2"], cwd=work, env=env,
                         capture_output=True, text=True, timeout=30)
    if run.returncode != 0 or "channels: 8" not in run.stdout:
        fail("vumintro-mod --play: code %d, %r %r" % (run.returncode, run.stdout, run.stderr))
    if not audible(os.path.join(work, "play.raw")):
        fail("vumintro-mod --play played no music")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    vumintro, vumintro_mod, module = (os.path.abspath(a) for a in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="vumintro-window-")
    try:
        no_display(vumintro, work)
        play_module(vumintro_mod, module, work)
        if not (shutil.which("Xvfb") and shutil.which("xdotool")):
            print("skipped: the window test needs Xvfb and xdotool")
            return 77
        window_show(vumintro, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("window, no display and --play: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
