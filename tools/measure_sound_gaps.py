#!/usr/bin/env python3
"""Measures the window's sound on a real audio server: a PulseAudio of its
own with a null sink (nothing is heard), the show on an Xvfb of its own,
and the sink's monitor recorded the whole time. A gap is a run of silence
of 2 ms or more inside the music (the tune has none after its first 60 ms),
so gaps count whatever made them: the program's ring running dry or the
audio server's stream running dry.

Usage: measure_sound_gaps.py VUMINTRO SECONDS [--load "COMMAND"]

With --load, COMMAND runs over and over in a shell for the whole time (for
example a parallel build in a scratch folder). Needs pulseaudio and
pulseaudio-utils (pactl, parec), Xvfb.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RATE = 48000  # the null sink's rate, as a common sound card's
GAP_MS = 2.0


def start_pulseaudio(work):
    runtime, home = os.path.join(work, "run"), os.path.join(work, "home")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(home)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=home)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "-L", "module-null-sink sink_name=null rate=%d" % RATE, "-L", "module-native-protocol-unix",
         "--log-target=stderr", "--log-level=error"], env=env,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = os.path.join(runtime, "pulse", "native")
    deadline = time.monotonic() + 20
    while not os.path.exists(socket):
        if server.poll() is not None or time.monotonic() > deadline:
            sys.exit("pulseaudio did not start")
        time.sleep(0.05)
    env["PULSE_SERVER"] = "unix:" + socket
    return server, env


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as r:
        return xvfb, ":" + r.readline().strip()


def silent_runs(path):
    """The span from the first to the last sound in seconds, and (start
    seconds, length ms) of each run of silence of GAP_MS or more in it."""
    with open(path, "rb") as f:
        data = f.read()
    sound = re.search(rb"[^\x00]", data)
    if not sound:
        return None, []
    first = sound.start()
    last = len(data.rstrip(b"\x00"))
    shortest = int(GAP_MS * RATE / 1000) * 4  # bytes: two 16-bit channels a frame
    runs = [(m.start() / 4 / RATE, (m.end() - m.start()) / 4 * 1000.0 / RATE)
            for m in re.compile(rb"\x00{%d,}" % shortest).finditer(data, first, last)]
    return (last - first) / 4 / RATE, runs


def sink_input_latency(env):
    """PulseAudio's buffer and sink latency of the show's stream, in ms."""
    text = subprocess.run(["pactl", "list", "sink-inputs"], env=env, capture_output=True,
                          text=True).stdout
    found = {}
    for line in text.splitlines():
        line = line.strip()
        for key in ("Buffer Latency", "Sink Latency"):
            if line.startswith(key + ":"):
                found[key] = float(line.split()[2]) / 1000.0
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("vumintro")
    parser.add_argument("seconds", type=float)
    parser.add_argument("--load", help="a shell command run over and over meanwhile")
    args = parser.parse_args()
    for tool in ("pulseaudio", "parec", "pactl", "Xvfb"):
        if not shutil.which(tool):
            sys.exit("needs %s (apt-get install pulseaudio pulseaudio-utils xvfb)" % tool)

    work = tempfile.mkdtemp(prefix="vumintro-sound-")
    processes = []
    try:
        server, env = start_pulseaudio(work)
        processes.append(server)
        xvfb, display = start_xvfb()
        processes.append(xvfb)
        monitor = os.path.join(work, "monitor.raw")
        with open(monitor, "wb") as out:
            recorder = subprocess.Popen(["parec", "--device=null.monitor", "--format=s16le",
                                         "--channels=2", "--rate=%d" % RATE, "--raw"],
                                        env=env, stdout=out)
        processes.append(recorder)
        load = None
        if args.load:
            load = subprocess.Popen(["bash", "-c", "while true; do %s; done" % args.load],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        show_env = dict(env, DISPLAY=display, SDL_AUDIODRIVER="pulseaudio", TMPDIR=work)
        show = subprocess.Popen([os.path.abspath(args.vumintro), "--sound-report"], cwd=work,
                                env=show_env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True)
        time.sleep(min(5.0, args.seconds / 2))
        latency = sink_input_latency(env)
        time.sleep(max(0.0, args.seconds - min(5.0, args.seconds / 2)))
        show.send_signal(signal.SIGTERM)
        _, err = show.communicate(timeout=60)
        if load:
            os.killpg(load.pid, signal.SIGTERM)
            load.wait()
        time.sleep(0.5)  # the last of the sound reaches the monitor
        recorder.terminate()
        recorder.wait()
        span, runs = silent_runs(monitor)
        print("show's report:", " ".join(l for l in err.splitlines() if "sound" in l) or "(none)")
        print("server latency of the stream: %s" %
              ", ".join("%s %.1f ms" % kv for kv in latency.items()))
        if span is None:
            print("no sound reached the sink")
            return 1
        print("music heard for %.1f s; %d gaps of %.0f ms or more%s" %
              (span, len(runs), GAP_MS, (": " + ", ".join("%.1f ms at %.1f s" % (ms, at) for at, ms in runs[:30]))
               if runs else ""))
        return 0
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.terminate()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
