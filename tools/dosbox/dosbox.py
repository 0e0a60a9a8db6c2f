"""Runs DOS programs in DOSBox with a generated configuration.

A run gets a fresh directory mounted as drive C: with the given files and
a RUN.BAT holding the given command lines; DOSBox leaves when the batch
file ends. A run with a configuration of its own (`conf`, such as the one
shipped beside the program) gets that file as DOSBOX.CONF in the
directory instead, and DOSBox starts there, as a user starts it. Headless by default (SDL's dummy video driver); with keys, the
run happens on an Xvfb display so that xdotool can type into the window.

DOSBox runs without a sound device: its mixer then runs on the emulated
clock alone. Through a sound device the device's thread drains the mixer
on the host's clock, and on a busy host the mixer drops or stretches
blocks to keep up, so that the tune in a recording of the device falls
out of step with the emulated machine. Sound is recorded instead with
DOSBox's own wave capture, which writes what the mixer mixes, emulated
millisecond by millisecond; the capture is started with its hot key
(Ctrl-F6), so a run with sound happens on Xvfb, and RUN.BAT leaves a
mark that its shell runs (the hot key needs that) and waits at a pause
until the capture runs.
"""
import glob
import os
import shutil
import subprocess
import tempfile
import time
import wave

SKIP = 77  # CTest's skip code (SKIP_RETURN_CODE)
READY_MARK = "CAPTURE.RDY"  # left by RUN.BAT when the capture may start

CARD_TYPES = ("none", "sb1", "sb2", "sbpro2", "sb16")
MIXER_RATE = 44100


def available(need_x=False):
    tools = ["dosbox"] + (["Xvfb", "xdotool"] if need_x else [])
    return all(shutil.which(t) for t in tools)


def configuration(drive, sbtype="none", irq=7, cycles=24000, capture_dir=None, core="dynamic"):
    """The text of a DOSBox configuration for one run."""
    lines = [
        "[sdl]", "output=surface", "usescancodes=false",
        "[dosbox]", "machine=svga_s3", "memsize=16",
        "captures=%s" % (capture_dir or drive),
        "[render]", "frameskip=0", "aspect=false", "scaler=none",
        "[cpu]", "core=%s" % core, "cputype=auto", "cycles=fixed %d" % cycles,
        "[mixer]", "nosound=true", "rate=%d" % MIXER_RATE,
        "[sblaster]", "sbtype=%s" % sbtype, "sbbase=220", "irq=%d" % irq,
        "dma=1", "hdma=5", "sbmixer=true", "oplmode=none",
        "[gus]", "gus=false",
        "[speaker]", "pcspeaker=false", "tandy=off", "disney=false",
        "[joystick]", "joysticktype=none",
        "[dos]", "xms=true", "ems=false", "umb=false",
        "[autoexec]", "mount c %s" % drive, "c:", "call RUN.BAT", "exit",
    ]
    return "\n".join(lines) + "\n"


class Run:
    """One DOSBox session; files end up in self.drive."""

    def __init__(self, files, commands=(), sbtype="none", irq=7, cycles=24000,
                 audio=False, keep=None, core="dynamic", conf=None):
        self.root = keep or tempfile.mkdtemp(prefix="vumdosbox")
        self.drive = os.path.join(self.root, "c")
        os.makedirs(self.drive, exist_ok=True)
        for f in files:  # a path, or (path, name on drive C:)
            source, name = f if isinstance(f, tuple) else (f, os.path.basename(f))
            shutil.copy(source, os.path.join(self.drive, name.upper()))
        self.log = os.path.join(self.root, "dosbox.log")
        self.capture_dir = None
        if conf:
            self.conf = os.path.join(self.drive, "DOSBOX.CONF")
            shutil.copy(conf, self.conf)
            return
        self.capture_dir = os.path.join(self.root, "capture") if audio else None
        if audio:
            os.makedirs(self.capture_dir)
            commands = ["echo.>%s" % READY_MARK, "pause"] + list(commands)
        with open(os.path.join(self.drive, "RUN.BAT"), "w", newline="\r\n") as bat:
            bat.write("@echo off\n" + "\n".join(commands) + "\n")
        self.conf = os.path.join(self.root, "dosbox.conf")
        with open(self.conf, "w") as c:
            c.write(configuration(self.drive, sbtype, irq, cycles, self.capture_dir, core=core))

    def environment(self):
        env = dict(os.environ)
        env["SDL_AUDIODRIVER"] = "dummy"
        env["HOME"] = self.root  # DOSBox writes its default configuration there
        return env

    def run(self, timeout=120):
        """Headless run to the end of RUN.BAT (on Xvfb for a run with
        sound); returns DOSBox's exit status, None if it did not end in time."""
        if self.capture_dir:
            return self.run_with_keys(lambda keys: None, timeout)
        env = self.environment()
        env["SDL_VIDEODRIVER"] = "dummy"
        with open(self.log, "w") as log:
            return subprocess.run(["dosbox", "-conf", self.conf], env=env, stdout=log,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode

    def run_with_keys(self, script, timeout=120, attempts=3):
        """Run on a private Xvfb display; script(window_typer) drives the keys
        while DOSBox runs (with sound, once the capture runs), then the run
        is awaited, all of it within timeout seconds. Xvfb servers started at
        the same moment by parallel tests can lose the race for a display;
        DOSBox then cannot open it, and the run is tried again."""
        for _ in range(attempts):
            code = self._run_on_xvfb(script, timeout)
            with open(self.log, errors="replace") as log:
                if "Couldn't open X11 display" not in log.read():
                    return code
        return code

    def _run_on_xvfb(self, script, timeout):
        deadline = time.time() + timeout
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            with os.fdopen(read_end) as r:
                display = ":" + r.readline().strip()
            env = self.environment()
            env["DISPLAY"] = display
            env.pop("SDL_VIDEODRIVER", None)
            with open(self.log, "w") as log:
                box = subprocess.Popen(["dosbox", "-conf", self.conf], env=env, stdout=log,
                                       stderr=subprocess.STDOUT, cwd=self.drive)
                try:
                    keys = Keys(env)
                    if self.capture_dir and not self._start_capture(keys):
                        return None
                    script(keys)
                    return box.wait(timeout=max(1, deadline - time.time()))
                except subprocess.TimeoutExpired:
                    return None
                finally:
                    if box.poll() is None:
                        box.kill()
                        box.wait()
        finally:
            xvfb.terminate()
            xvfb.wait()

    def _capture_files(self):
        return glob.glob(os.path.join(self.capture_dir, "*.wav"))

    def _start_capture(self, keys, timeout=40):
        """Starts the wave capture while RUN.BAT waits at its pause, then
        lets the batch go on. The hot key toggles the capture: it is pressed
        again only after a long wait without a capture file."""
        mark = os.path.join(self.drive, READY_MARK)
        if not keys.find_window() or not keys.wait_until(lambda: os.path.exists(mark), timeout):
            return False
        os.remove(mark)
        end = time.time() + timeout
        while not self._capture_files() and time.time() < end:
            keys.press("ctrl+F6")
            keys.wait_until(self._capture_files, 10)
        if not self._capture_files():
            return False
        keys.press("space")
        return True

    def file(self, name):
        path = os.path.join(self.drive, name)
        return path if os.path.exists(path) else None

    def read(self, name, mode="rb"):
        path = self.file(name)
        if path is None:
            return None
        with open(path, mode) as f:
            return f.read()

    def read_audio(self):
        """The captured sound: raw signed 16-bit stereo at MIXER_RATE, in
        emulated time."""
        files = sorted(self._capture_files()) if self.capture_dir else []
        if not files:
            return b""
        with wave.open(files[0], "rb") as w:
            return w.readframes(w.getnframes())

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Keys:
    """Types into the DOSBox window with xdotool."""

    def __init__(self, env):
        self.env = env
        self.window = None

    def _xdotool(self, *args):
        try:
            return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                                  text=True, timeout=30).stdout
        except subprocess.TimeoutExpired:
            return ""

    def find_window(self, timeout=30):
        def found():
            ids = self._xdotool("search", "--name", "DOSBox").split()
            self.window = ids[0] if ids else None
            return ids
        if not self.wait_until(found, timeout):
            return False
        self._xdotool("windowfocus", self.window)
        return True

    def wait_closed(self, seconds):
        """True once the window found by find_window is gone."""
        return self.wait_until(lambda: self.window not in self._xdotool("search", "--name", "DOSBox").split(),
                               seconds)

    @staticmethod
    def wait_until(condition, seconds):
        """True once condition() holds, False after `seconds` without."""
        end = time.time() + seconds
        while not condition():
            if time.time() >= end:
                return False
            time.sleep(0.2)
        return True

    def hold_until_closed(self, key, seconds):
        """Holds key down until the window is gone (True) or for `seconds`."""
        self._xdotool("keydown", "--window", self.window, key)
        closed = self.wait_closed(seconds)
        self._xdotool("keyup", "--window", self.window, key)
        return closed

    def press(self, key):
        self._xdotool("key", "--window", self.window, key)

    def type_line(self, text):
        """Types `text` and Enter into the window, key by key."""
        for key in list(text) + ["Return"]:
            self.press(key)
            time.sleep(0.05)

    def title(self):
        return self._xdotool("getwindowname", self.window).strip()
