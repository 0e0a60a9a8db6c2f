"""Boots a floppy image in QEMU, headless, and talks to it.

The machine: a 486 PC with a standard VGA and, if asked, a Sound Blaster 16
(base 220h, IRQ 5, DMA 1) whose output QEMU writes to a WAV file. Its
clock counts instructions (4 ns each) instead of following the host's, and
the real-time clock follows it: a run is the same on an idle machine and
on a busy one. The resident DOS layer on the disk writes its report to
the debug port E9h,
which QEMU appends to a file; QMP, on a Unix socket, sends keys, reads
memory and ends the machine.
"""
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

SKIP = 77  # CTest's skip code (SKIP_RETURN_CODE)
QEMU = "qemu-system-i386"
BIOS_VIDEO_MODE = 0x449   # the BIOS data area's current video mode
TEXT_SCREEN = 0xB8000
TEXT_SCREEN_BYTES = 80 * 25 * 2
POLL_SECONDS = 0.1


PR_SET_PDEATHSIG = 1


def _end_with_parent():
    """In the child before exec: the kernel ends QEMU when the test that
    started it ends, however it ends (a halted machine never would)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def available():
    return shutil.which(QEMU) is not None


def parse_report(data):
    """The layer's debug port stream as (records, complete): records are
    ("tty", bytes), ("picture", bytes), ("file", name, bytes) and
    ("exit", code) in their order, or ("fail", text) when the layer could
    not start the program; complete once "exit" or "fail" came."""
    records = []
    at = 0
    while at < len(data):
        end = data.find(b"\n", at)
        if end < 0:
            break
        words = data[at:end].decode("latin-1").split()
        at = end + 1
        if not words:
            continue
        if words[0] == "VUMDOS:":
            records.append(("fail", " ".join(words[1:])))
            return records, True
        if words[0] == "exit":
            records.append(("exit", int(words[1])))
            return records, True
        length = int(words[-1])
        body = data[at:at + length]
        at += length
        if words[0] == "tty":
            records.append(("tty", body))
            at += 1
        elif words[0] == "picture":
            records.append(("picture", body))
        elif words[0] == "file":
            records.append(("file", words[1], body))
            at += 1
    return records, False


class Machine:
    """One QEMU run of a floppy image; files end up in self.root."""

    def __init__(self, image, sound=False, drive="floppy"):
        """drive: "floppy", or "ide" for the first hard disk (as a BIOS
        offers a USB stick)."""
        self.root = tempfile.mkdtemp(prefix="vumqemu")
        self.debug_file = os.path.join(self.root, "debug.bin")
        self.audio_file = os.path.join(self.root, "sound.wav") if sound else None
        self.qmp_path = os.path.join(self.root, "qmp.sock")
        # A copy of its own: QEMU locks the disk it runs, and a user may be
        # running the built image meanwhile.
        disk = os.path.join(self.root, "disk.img")
        shutil.copyfile(image, disk)
        command = [QEMU, "-M", "pc", "-cpu", "486", "-m", "16", "-vga", "std", "-nic", "none",
                   "-icount", "shift=2,sleep=off", "-rtc", "clock=vm",
                   "-display", "none", "-serial", "none", "-monitor", "none",
                   "-drive", "file=%s,format=raw,if=%s" % (disk, drive),
                   "-boot", "a" if drive == "floppy" else "c",
                   "-debugcon", "file:" + self.debug_file,
                   "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path]
        if sound:
            command += ["-audiodev", "wav,id=snd0,path=" + self.audio_file,
                        "-device", "sb16,audiodev=snd0"]
        else:
            command += ["-audiodev", "none,id=snd0"]
        self.log = open(os.path.join(self.root, "qemu.log"), "w")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT,
                                        preexec_fn=_end_with_parent)
        self.qmp = None
        self._connect()

    def _connect(self, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if self.process.poll() is not None:
                raise RuntimeError("QEMU ended at start: see %s" % self.log.name)
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(self.qmp_path)
                self.qmp = s.makefile("rw")
                self.qmp.readline()  # greeting
                self.command("qmp_capabilities")
                return
            except (FileNotFoundError, ConnectionRefusedError):
                time.sleep(POLL_SECONDS)
        raise RuntimeError("no QMP socket from QEMU")

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.qmp.write(json.dumps(message) + "\n")
        self.qmp.flush()
        while True:
            reply = json.loads(self.qmp.readline())
            if "return" in reply or "error" in reply:
                return reply

    def read_memory(self, address, size):
        path = os.path.join(self.root, "memory.bin")
        self.command("pmemsave", val=address, size=size, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def video_mode(self):
        return self.read_memory(BIOS_VIDEO_MODE, 1)[0]

    def text_rows(self):
        """The text screen's 25 rows of characters, trailing blanks dropped."""
        screen = self.read_memory(TEXT_SCREEN, TEXT_SCREEN_BYTES)
        return [screen[r * 160:(r + 1) * 160:2].rstrip(b" ") for r in range(25)]

    def press(self, key, hold_ms=200):
        self.command("send-key", keys=[{"type": "qcode", "data": key}], **{"hold-time": hold_ms})

    def report(self):
        with open(self.debug_file, "rb") as f:
            return parse_report(f.read())

    def wait_for(self, condition, timeout):
        """Polls condition() until it holds; False after timeout seconds."""
        end = time.time() + timeout
        while time.time() < end:
            if condition():
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(POLL_SECONDS)
        return False

    def ended(self):
        return os.path.exists(self.debug_file) and self.report()[1]

    def wait_for_end(self, timeout):
        return self.wait_for(self.ended, timeout)

    def quit(self):
        """Ends QEMU (which then completes the WAV file)."""
        if self.process.poll() is None:
            try:
                self.command("quit")
            except (OSError, ValueError):
                pass
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)
