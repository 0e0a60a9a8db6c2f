"""Runs DOS programs in DOSBox with a generated configuration.

A run gets a fresh directory mounted as drive C: with the given files and
a RUN.BAT holding the given command lines; DOSBox leaves when the batch
file ends. Headless by default (SDL's dummy video driver); with keys, the
run happens on an Xvfb display so that xdotool can type into the window.
Sound can be captured with SDL's disk audio driver: raw signed 16-bit
stereo at the mixer rate.
"""
import os
import shutil
import subprocess
import tempfile
import time

SKIP = 77  # CTest's skip code (SKIP_RETURN_CODE)

CARD_TYPES = ("none", "sb1", "sb2", "sbpro2", "sb16")
MIXER_RATE = 44100
MIXER_BLOCKSIZE = 1024


def available(need_x=False):
    tools = ["dosbox"] + (["Xvfb", "xdotool"] if need_x else [])
    return all(shutil.which(t) for t in tools)


def configuration(drive, sbtype="none", irq=7, cycles=24000, capture_dir=None):
    """The text of a DOSBox configuration for one run."""
    lines = [
        "[sdl]", "output=surface", "usescancodes=false",
        "[dosbox]", "machine=svga_s3", "memsize=16",
        "captures=%s" % (capture_dir or drive),
        "[render]", "frameskip=0", "aspect=false", "scaler=none",
        "[cpu]", "core=dynamic", "cputype=auto", "cycles=fixed %d" % cycles,
        "[mixer]", "nosound=false", "rate=%d" % MIXER_RATE,
        "blocksize=%d" % MIXER_BLOCKSIZE, "prebuffer=20",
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

    def __init__(self, files, commands, sbtype="none", irq=7, cycles=24000,
                 audio=False, keep=None):
        self.root = keep or tempfile.mkdtemp(prefix="vumdosbox")
        self.drive = os.path.join(self.root, "c")
        os.makedirs(self.drive, exist_ok=True)
        for f in files:  # a path, or (path, name on drive C:)
            source, name = f if isinstance(f, tuple) else (f, os.path.basename(f))
            shutil.copy(source, os.path.join(self.drive, name.upper()))
        with open(os.path.join(self.drive, "RUN.BAT"), "w", newline="\r\n") as bat:
            bat.write("@echo off\n" + "\n".join(commands) + "\n")
        self.conf = os.path.join(self.root, "dosbox.conf")
        with open(self.conf, "w") as c:
            c.write(configuration(self.drive, sbtype, irq, cycles))
        self.audio_file = os.path.join(self.root, "audio.raw") if audio else None
        self.log = os.path.join(self.root, "dosbox.log")

    def environment(self):
        env = dict(os.environ)
        env["SDL_AUDIODRIVER"] = "disk" if self.audio_file else "dummy"
        if self.audio_file:
            env["SDL_DISKAUDIOFILE"] = self.audio_file
            env["SDL_DISKAUDIODELAY"] = "23"
        env["HOME"] = self.root  # DOSBox writes its default configuration there
        return env

    def run(self, timeout=120):
        """Headless run to the end of RUN.BAT; returns DOSBox's exit status."""
        env = self.environment()
        env["SDL_VIDEODRIVER"] = "dummy"
        with open(self.log, "w") as log:
            return subprocess.run(["dosbox", "-conf", self.conf], env=env, stdout=log,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode

    def run_with_keys(self, script, timeout=120, attempts=3):
        """Run on a private Xvfb display; script(window_typer) drives the keys
        while DOSBox runs, then the run is awaited. Xvfb servers started at
        the same moment by parallel tests can lose the race for a display;
        DOSBox then cannot open it, and the run is tried again."""
        for _ in range(attempts):
            code = self._run_on_xvfb(script, timeout)
            with open(self.log, errors="replace") as log:
                if "Couldn't open X11 display" not in log.read():
                    return code
        return code

    def _run_on_xvfb(self, script, timeout):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,),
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
                                       stderr=subprocess.STDOUT)
                try:
                    script(Keys(env))
                    return box.wait(timeout=timeout)
                finally:
                    if box.poll() is None:
                        box.kill()
                        box.wait()
        finally:
            xvfb.terminate()
            xvfb.wait()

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
        """The captured sound: raw signed 16-bit stereo at MIXER_RATE."""
        if not self.audio_file or not os.path.exists(self.audio_file):
            return b""
        with open(self.audio_file, "rb") as f:
            return f.read()

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Keys:
    """Types into the DOSBox window with xdotool."""

    def __init__(self, env):
        self.env = env
        self.window = None

    def _xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                              text=True).stdout

    def find_window(self, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            ids = self._xdotool("search", "--name", "DOSBox").split()
            if ids:
                self.window = ids[0]
                self._xdotool("windowfocus", self.window)
                return True
            time.sleep(0.2)
        return False

    def wait_closed(self, seconds):
        """True once the window found by find_window is gone."""
        end = time.time() + seconds
        while time.time() < end:
            if self.window not in self._xdotool("search", "--name", "DOSBox").split():
                return True
            time.sleep(0.2)
        return False

    def hold(self, key, seconds):
        self._xdotool("keydown", "--window", self.window, key)
        time.sleep(seconds)
        self._xdotool("keyup", "--window", self.window, key)

    def press(self, key):
        self._xdotool("key", "--window", self.window, key)
