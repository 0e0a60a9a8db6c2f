"""The desktop programs as a user meets them: vumintro without a display,
vumintro in a window on a private Xvfb display (keys typed with xdotool)
ended in every way a window can end, its size and shape options, its
screenshot, pause, video and fullscreen keys, an intro's own colours (fullscreen without and, when
openbox is there, with a window manager), and vumintro-mod --play. Sound
goes to SDL's disk driver, so it can be read back. Exit code 77 (skipped)
when Xvfb, xdotool or xwininfo is missing.

Usage: test_window.py VUMINTRO VUMINTRO-RECORD VUMINTRO-MOD MODULE
"""
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import ctypes
import ctypes.util
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "dosbox"))
import png_indices  # noqa: E402

SCREEN = (1280, 1024)
STARTED = []  # every process started, stopped however the test ends
CLOSING_TEXT = "BBS"


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


class Xvfb:
    """A display of the test's own; -noreset keeps it when the show's
    connection goes away."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        STARTED.append(self.process)
        os.close(write_end)
        with os.fdopen(read_end) as r:
            self.display = ":" + r.readline().strip()

    def start_window_manager(self):
        """openbox on this display, once it has started up. It announces
        itself on the root window before it manages windows: on a busy host
        a window mapped in between stayed unmanaged, so the test waits for
        the command openbox runs when its start-up is done."""
        marks = tempfile.mkdtemp(prefix="vumopenbox")
        started = os.path.join(marks, "started")
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", "touch " + started],
            env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        STARTED.append(self.window_manager)
        try:
            wait_until(lambda: os.path.exists(started), 60, "the window manager")
        finally:
            shutil.rmtree(marks, ignore_errors=True)

    def stop(self):
        manager = getattr(self, "window_manager", None)
        for process in ([manager] if manager else []) + [self.process]:
            if process.poll() is None:
                process.terminate()
            process.wait()


class NoWindow(Exception):
    pass


def start_show(vumintro, work, arguments=(), window_manager=False, attempts=3, env=None):
    """Xvfb servers started at the same moment by parallel tests can lose
    the race for a display; the window then cannot open, and the run is
    tried again."""
    for attempt in range(attempts):
        try:
            return Show(vumintro, work, arguments, window_manager, env or {})
        except NoWindow as e:
            if "cannot open a window" not in str(e) or attempt == attempts - 1:
                fail("vumintro ended before its window appeared: %s" % e)


class Show:
    """vumintro on an Xvfb of its own, its standard error read line by line."""

    def __init__(self, vumintro, work, arguments=(), window_manager=False, env=None):
        self.xvfb = Xvfb()
        if window_manager:
            self.xvfb.start_window_manager()
        self.audio = os.path.join(work, "window.raw")
        self.dos_files = os.path.join(work, "tmp")  # where the run's private DOS directory goes
        os.makedirs(self.dos_files, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=self.xvfb.display, SDL_AUDIODRIVER="disk",
                        SDL_DISKAUDIOFILE=self.audio, TMPDIR=self.dos_files)
        self.env.update(env or {})
        self.process = subprocess.Popen([vumintro, *arguments], cwd=work, env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        STARTED.append(self.process)
        self.lines, self.stderr = queue.Queue(), []
        threading.Thread(target=self._read_stderr, daemon=True).start()
        try:
            self.window = wait_until(self._find_window, 20, "the window")
        except NoWindow:
            self.xvfb.stop()
            raise
        # Keys typed before the window has the focus may go nowhere. The
        # window is looked up again each time: SDL can replace the window it
        # made first by one with another visual, so a window found early
        # may be gone.
        def focused():
            self.window = self._find_window() or self.window
            self.xdo("windowfocus", self.window)
            return self.xdo("getwindowfocus").strip() == self.window
        wait_until(focused, 20, "the window to have the keyboard focus")

    def _read_stderr(self):
        for line in self.process.stderr:
            self.stderr.append(line)
            self.lines.put(line)

    def _find_window(self):
        if self.process.poll() is not None:
            time.sleep(0.1)  # the reader thread takes the last lines
            raise NoWindow("".join(self.stderr))
        found = self.xdo("search", "--onlyvisible", "--name", "^vumintro$").split()
        return found[-1] if found else None

    def xdo(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                              text=True).stdout

    def key(self, keys):
        self.xdo("key", "--window", self.window, keys)

    def expect(self, pattern, timeout=20):
        """The first new line of standard error matching `pattern`."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                fail("vumintro never said %r; it said %r" % (pattern, self.stderr))
            match = re.search(pattern, line)
            if match:
                return match

    def geometry(self):
        info = subprocess.run(["xwininfo", "-id", self.window], env=self.env, capture_output=True,
                              text=True).stdout
        numbers = [re.search(label + r":\s+(-?\d+)", info) for label in
                   ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        return tuple(int(n.group(1)) for n in numbers) if all(numbers) else None

    def end(self, how="", timeout=30):
        """Waits for the show to end; (return code, standard output, standard error).
        Its few lines of standard output fit the pipe, so waiting first cannot block it."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.xvfb.stop()
            fail("%s: vumintro did not end within %d s; stderr %r" % (how, timeout, self.stderr))
        out = self.process.stdout.read()
        time.sleep(0.1)  # the reader thread takes the last lines
        self.xvfb.stop()
        return self.process.returncode, out, "".join(self.stderr)

    def press_escape_until_closed(self):
        self.xdo("keydown", "--window", self.window, "Escape")
        try:
            self.process.wait(timeout=30)
        finally:
            self.xdo("keyup", "Escape")


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def ask_to_close(show):
    """What a window manager sends for the close button: WM_DELETE_WINDOW."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(show.xvfb.display.encode())
    event = XEvent()
    event.client.type = 33  # ClientMessage
    event.client.window = int(show.window)
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, int(show.window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def audible(data):
    """True when unsigned 8-bit sound holds more than silence."""
    return any(abs(b - 128) > 8 for b in data)


def check_ended_cleanly(show, how, code, out, err, expected_code, expected_line):
    if code != expected_code:
        fail("%s: return code %d, expected %d; stderr %r" % (how, code, expected_code, err))
    if CLOSING_TEXT not in out:
        fail("%s: no closing text: %r" % (how, out))
    wait_until(lambda: not os.listdir(show.dos_files), 10, "%s: the DOS files to go" % how)
    if expected_line and not re.search(expected_line, err):
        fail("%s: stderr %r does not say %r" % (how, err, expected_line))
    if "X Error" in err or "XIO" in err:
        fail("%s: an X error reached the terminal: %r" % (how, err))


def no_display(vumintro, work):
    """Without a reachable display the window says so in one line and exits 1."""
    unused = ":%d" % (1000 + os.getpid() % 5000)
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    cases = [
        ("no DISPLAY", {}),
        ("DISPLAY nowhere", {"DISPLAY": unused}),
        ("WAYLAND_DISPLAY nowhere", {"WAYLAND_DISPLAY": "vumintro-nowhere", "XDG_RUNTIME_DIR": work}),
        ("SDL_VIDEODRIVER=x11 without a display", {"SDL_VIDEODRIVER": "x11"}),
    ]
    for name, extra in cases:
        run = subprocess.run([vumintro], cwd=work, env=dict(base, **extra), capture_output=True,
                             text=True, timeout=10)
        lines = run.stderr.strip().splitlines()
        if run.returncode != 1 or len(lines) != 1 or "display" not in lines[0]:
            fail("%s: code %d, stderr %r" % (name, run.returncode, run.stderr))
        if run.stdout:
            fail("%s: the program ran without a display: %r" % (name, run.stdout))


def endings(vumintro, work):
    """Every way the window can end runs the program's teardown."""
    def signal_to(number):
        return lambda show: show.process.send_signal(number)

    cases = [
        # how, what ends it, return code, the line on stderr
        ("Esc", lambda s: s.key("Escape"), 0, None),  # a tap shorter than a frame
        ("the close button", ask_to_close, 0, None),
        # a signal ends the show, then the process by that signal
        ("SIGTERM", signal_to(signal.SIGTERM), -signal.SIGTERM, "SIGTERM ended the show"),
        ("SIGINT", signal_to(signal.SIGINT), -signal.SIGINT, "SIGINT ended the show"),
        ("SIGHUP", signal_to(signal.SIGHUP), -signal.SIGHUP, "SIGHUP ended the show"),
        ("xdotool windowclose", lambda s: s.xdo("windowclose", s.window), 1, "window was destroyed"),
        ("xdotool windowkill", lambda s: s.xdo("windowkill", s.window), 1, "display was lost"),
        ("the X server ends", lambda s: s.xvfb.stop(), 1, "display was lost"),
        # no sound device: the show goes on silently and Esc still ends it
        ("Esc without a sound device", lambda s: s.key("Escape"), 0, "no sound: "),
        # ALSA without a device: its own lines stay off the terminal
        ("Esc without an ALSA device", lambda s: s.key("Escape"), 0, "no sound: "),
    ]
    silent_drivers = {"Esc without a sound device": {"SDL_AUDIODRIVER": "nosuch"},
                      "Esc without an ALSA device": {"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": "/dev/null"}}
    for how, end, expected_code, expected_line in cases:
        silent = how in silent_drivers
        show = start_show(vumintro, work, env=silent_drivers.get(how))
        if silent:
            show.expect("no sound: ")  # the card has played its first bytes
        time.sleep(1.5)  # the music has started
        end(show)
        code, out, err = show.end(how)
        check_ended_cleanly(show, how, code, out, err, expected_code, expected_line)
        if silent and "ALSA lib" in err:
            fail("%s: ALSA's own lines reached the terminal: %r" % (how, err))
        if how == "Esc":
            if "8 bit stereo 22222 Hz autoinit mode" not in out:
                fail("Esc: no mode message: %r" % out)
            if not audible(open(show.audio, "rb").read()):
                fail("the window played no music")


def window_options(vumintro, work):
    """The window's size and shape from its options."""
    cases = [
        # options, the window's geometry (x and y None: wherever it was put)
        (["--scale", "2"], (None, None, 640, 480)),
        (["--scale", "2", "--aspect", "1:1"], (None, None, 640, 400)),
        (["--scale", "9"], (None, None, 1280, 960)),  # the largest that fits the screen
        (["--fullscreen"], (0, 0) + SCREEN),
    ]
    for arguments, expected in cases:
        show = start_show(vumintro, work, arguments)
        matches = lambda g: g and all(e is None or e == v for e, v in zip(expected, g))
        wait_until(lambda: matches(show.geometry()), 10, "a window of %s for %s" % (expected, arguments))
        show.press_escape_until_closed()
        code, out, err = show.end()
        check_ended_cleanly(show, " ".join(arguments), code, out, err, 0, None)


def keys(vumintro, record, work):
    """Screenshot, pause, video and fullscreen, as a user presses them."""
    show = start_show(vumintro, work)
    time.sleep(1)  # a picture with more than the first stars
    show.key("ctrl+F5")
    shot = show.expect(r"frame (\d+) saved as (\S+)")
    show.key("Pause")
    paused_frame = show.expect(r"paused at frame (\d+)").group(1)
    time.sleep(0.5)  # what the device had taken before the pause
    size_at_pause = os.path.getsize(show.audio)
    paused_shots = []
    for _ in range(2):
        show.key("ctrl+F5")
        paused_shots.append(show.expect(r"frame (\d+) saved as (\S+)"))
        time.sleep(0.5)
    size_after_pause = os.path.getsize(show.audio)
    show.key("Pause")
    show.expect(r"going on from frame " + paused_frame)

    video = None
    if shutil.which("ffmpeg"):
        # An X server takes Ctrl+Alt+F5 to switch consoles; Ctrl+Shift+F5 reaches the window.
        show.key("ctrl+shift+F5")
        show.expect(r"recording a video")
        time.sleep(1.5)
        show.key("ctrl+shift+F5")
        video = show.expect(r"video of frames up to \d+ saved as (\S+)", timeout=60).group(1)

    show.key("F11")
    wait_until(lambda: show.geometry() == (0, 0) + SCREEN, 10, "the window to cover the screen")
    show.key("F11")
    wait_until(lambda: show.geometry() not in (None, (0, 0) + SCREEN), 10, "the window to come back")
    show.press_escape_until_closed()
    code, out, err = show.end()
    check_ended_cleanly(show, "keys", code, out, err, 0, None)

    # While paused: one frame, and the device played only silence.
    if {m.group(1) for m in paused_shots} != {paused_frame}:
        fail("paused at frame %s, but screenshots of frames %s" %
             (paused_frame, [m.group(1) for m in paused_shots]))
    with open(show.audio, "rb") as f:
        f.seek(size_at_pause)
        during = f.read(size_after_pause - size_at_pause)
    if len(during) == 0 or audible(during):
        fail("%d bytes of sound while paused, audible: %s" % (len(during), audible(during)))

    # Each screenshot is the recorder's frame of the same number.
    frames = sorted({int(m.group(1)) for m in [shot] + paused_shots})
    pngs = os.path.join(work, "frames")
    for frame in frames:
        subprocess.run([record, "--frames", str(frame), "--png-dir", pngs, "--every", "100000"],
                       check=True, capture_output=True, timeout=120)
        expected = open(os.path.join(pngs, "frame-%05d.png" % frame), "rb").read()
        for m in [shot] + paused_shots:
            if int(m.group(1)) == frame and open(m.group(2), "rb").read() != expected:
                fail("%s differs from the recorder's frame %d" % (m.group(2), frame))
    names = sorted(os.path.basename(m.group(2)) for m in [shot] + paused_shots)
    if names != ["vumintro-0001.png", "vumintro-0002.png", "vumintro-0003.png"]:
        fail("screenshots named %s" % names)

    if video:
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                                "-of", "csv=p=0", video], capture_output=True, text=True)
        if sorted(probe.stdout.split()) != ["audio", "video"]:
            fail("the video %s has streams %r" % (video, probe.stdout))


def fullscreen_with_window_manager(vumintro, work):
    """F11 through a window manager: the window covers the screen and comes
    back to where it was."""
    show = start_show(vumintro, work, window_manager=True)

    def managed_geometry():
        """Where the window is once the manager has framed and placed it
        (it moves the window when it frames it)."""
        frame = subprocess.run(["xprop", "-id", show.window, "_NET_FRAME_EXTENTS"], env=show.env,
                               capture_output=True, text=True).stdout
        if "=" not in frame:
            return None
        before = show.geometry()
        time.sleep(0.2)
        return before if before == show.geometry() else None
    windowed = wait_until(managed_geometry, 20, "the window manager to place the window")
    for key in ("F11", "alt+Return"):
        show.key(key)
        wait_until(lambda: show.geometry() == (0, 0) + SCREEN, 10, "%s to cover the screen" % key)
        show.key(key)
        wait_until(lambda: show.geometry() == windowed, 10, "%s to bring back %s" % (key, windowed))
    show.press_escape_until_closed()
    code, out, err = show.end()
    check_ended_cleanly(show, "fullscreen with a window manager", code, out, err, 0, None)


def play_module(vumintro_mod, module, work):
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "play.raw"))
    run = subprocess.run([vumintro_mod, module, "--play", "--seconds", "2"], cwd=work, env=env,
                         capture_output=True, text=True, timeout=30)
    if run.returncode != 0 or "channels: 8" not in run.stdout:
        fail("vumintro-mod --play: code %d, %r %r" % (run.returncode, run.stdout, run.stderr))
    if not audible(open(os.path.join(work, "play.raw"), "rb").read()):
        fail("vumintro-mod --play played no music")


def own_colours(vumintro, work):
    """With --assets of an intro that brings its palette, the window's
    screenshot carries that palette: the DAC the program loaded."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
    assets = os.path.join(work, "own-assets")
    os.makedirs(assets)
    for name, as_name in [("font8x8.bin", None), ("crawl.txt", None), ("title.bin", None), ("banner.bin", None),
                          ("signoff.txt", None), ("vum.mod", "tune.mod")]:
        shutil.copy(os.path.join(source, name), os.path.join(assets, as_name or name))
    palette = bytes((i * 7 + i // 3) % 64 for i in range(768))
    with open(os.path.join(assets, "palette.bin"), "wb") as f:
        f.write(palette)
    show = start_show(vumintro, work, ["--assets", assets, "quiet"])
    show.key("ctrl+F5")
    shot = show.expect(r"frame (\d+) saved as (\S+)").group(2)
    show.press_escape_until_closed()
    code, out, err = show.end()
    check_ended_cleanly(show, "own colours", code, out, err, 0, None)
    if png_indices.read_indices_and_palette(shot)[3] != bytes((c << 2) | (c >> 4) for c in palette):
        fail("the window's screenshot with --assets does not carry the assets' palette")


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    vumintro, record, vumintro_mod, module = (os.path.abspath(a) for a in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="vumintro-window-")
    try:
        no_display(vumintro, work)
        play_module(vumintro_mod, module, work)
        if not all(shutil.which(t) for t in ("Xvfb", "xdotool", "xwininfo")):
            print("skipped: the window test needs Xvfb, xdotool and xwininfo")
            return 77
        endings(vumintro, work)
        window_options(vumintro, work)
        keys(vumintro, record, work)
        own_colours(vumintro, work)
        if shutil.which("openbox") and shutil.which("xprop"):
            fullscreen_with_window_manager(vumintro, work)
        else:
            print("not tried: fullscreen with a window manager (needs openbox and xprop)")
    finally:
        for process in reversed(STARTED):
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("no display, endings, options, keys, fullscreen and --play: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
