#!/usr/bin/env python3
"""Measures the recorder's videos: size, speed and picture quality, and how
long its GIF plays in ffprobe and in a browser.

For each recorder given (for example the one before a change and the one
after), in alternating rounds:

- MP4: `--frames N --video` (N = 1402 frames, 20 s, unless told): the wall
  time, the CPU of the recorder and ffmpeg together, the file's size, and
  SSIM (ffmpeg's ssim filter, over R, G and B, and over Y, Cb and Cr at
  full size) of the video's frames against
  the recorder's own frames scaled the same way, nearest-neighbour to
  640x480; a video at half the show's rate is held against the frames it
  kept, the first of every two;
- the lossless MP4 (`--lossless`, where the recorder has it): the same,
  and whether its frames and sound are the recorder's to the byte;
- GIF: `--frames 140 --video x.gif`, its size and duration in ffprobe, its
  shortest frame delay, and the duration headless Chromium gives it
  (the time it takes to come round, from screenshots); browsers play a
  delay under 2 centiseconds as 10.

Usage: measure_video.py [--frames N] [--rounds R] RECORDER [RECORDER...]
"""
import argparse
import hashlib
import json
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "web"))
from browser import Browser, StaticServer, find_chromium  # noqa: E402

SHOW_RATE = 25175000.0 / (800 * 449)
GIF_FRAMES = 140

GIF_PAGE = '<html><body style="margin:0"><img src="%s"></body></html>'


def run_timed(command):
    """Runs `command` quietly; its wall time and the CPU time of it and its
    children."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def probe(path, entries):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", entries, "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def frame_rate_of(path):
    stream = probe(path, "stream=codec_type,r_frame_rate")["streams"][0]
    numerator, denominator = stream["r_frame_rate"].split("/")
    return float(numerator) / float(denominator)


def reference_frames(recorder, frames, folder):
    """The recorder's frames as one raw RGB file of 320x200 frames."""
    pngs = os.path.join(folder, "frames")
    subprocess.run([recorder, "--frames", str(frames), "--png-dir", pngs], check=True, stdout=subprocess.DEVNULL)
    raw = os.path.join(folder, "frames.rgb")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", os.path.join(pngs, "frame-%05d.png"),
                    "-f", "rawvideo", "-pix_fmt", "rgb24", raw], check=True)
    return raw


def ssim(video, raw, planes):
    """SSIM of `video` against the frames in `raw`, scaled to the video's
    size the way the recorder scales them, at the video's rate, over the
    planes of ffmpeg's pixel format `planes` (gbrp: R, G and B; yuv444p:
    luma and the two colour differences at full size)."""
    stream = probe(video, "stream=width,height")["streams"][0]
    kept = "select=not(mod(n\\,2))," if frame_rate_of(video) < SHOW_RATE * 0.75 else ""
    # Both numbered frame by frame, so that the n-th frame meets the n-th.
    numbered = "settb=AVTB,setpts=N*10000"
    reference = "[1]%sscale=%d:%d:flags=neighbor,format=%s,%s[r]" % (
        kept, stream["width"], stream["height"], planes, numbered)
    graph = reference + ";[0]format=%s,%s[v];[v][r]ssim" % (planes, numbered)
    out = subprocess.run(["ffmpeg", "-hide_banner", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-s", "320x200", "-r", str(SHOW_RATE), "-i", raw, "-lavfi", graph, "-f", "null", "-"],
                         check=True, capture_output=True, text=True).stderr
    return float(re.search(r"All:([0-9.]+)", out).group(1))


def decoded_digest(video, stream, sample_format):
    out = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", video, "-map", "0:" + stream, "-f", sample_format,
                          *(["-pix_fmt", "rgb24"] if stream == "v" else []), "-"],
                         check=True, capture_output=True).stdout
    return hashlib.sha256(out).hexdigest()


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def wav_samples_digest(wav):
    out = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", wav, "-f", "u8", "-"],
                         check=True, capture_output=True).stdout
    return hashlib.sha256(out).hexdigest()


def has_lossless(recorder):
    help_text = subprocess.run([recorder, "--help"], capture_output=True, text=True).stdout
    return "--lossless" in help_text


def gif_delays(path):
    frames = probe(path, "frame=duration_time,pkt_duration_time")["frames"]
    return [float(f.get("duration_time", f.get("pkt_duration_time", 0))) for f in frames]


def loop_length(pictures):
    """The time a looping animation takes to come round, from (time,
    picture) samples: the shortest time between two separate showings of
    one picture."""
    showings = {}
    previous = None
    for at, picture in pictures:
        if picture != previous:
            showings.setdefault(picture, []).append(at)
        previous = picture
    gaps = [b - a for times in showings.values() for a, b in zip(times, times[1:])]
    return min(gaps) if gaps else None


def gif_in_browser(folder, name, seconds):
    """How long the GIF takes to come round in headless Chromium, from
    screenshots taken for `seconds`; None without Chromium."""
    chromium = find_chromium()
    if not chromium:
        return None
    with open(os.path.join(folder, name + ".html"), "w") as page:
        page.write(GIF_PAGE % name)
    server = StaticServer(folder)
    browser = Browser(chromium)
    try:
        browser.open(server.url + name + ".html")
        browser.wait_for("document.images[0].complete", 30)
        pictures = []
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            shot = browser.page("Page.captureScreenshot", {"format": "png", "clip": {
                "x": 0, "y": 0, "width": 640, "height": 480, "scale": 0.25}})["data"]
            pictures.append((time.monotonic() - start, hashlib.sha256(shot.encode()).hexdigest()))
        return loop_length(pictures)
    finally:
        browser.close()
        server.close()


def measure(recorders, frames, rounds):
    os.system("uptime")
    with tempfile.TemporaryDirectory(prefix="measure-video-") as folder:
        raw = reference_frames(recorders[0], frames, folder)
        show_seconds = frames / SHOW_RATE
        kinds = [("mp4", [])] + [("lossless", ["--lossless"])]
        timings = {}
        for _ in range(rounds):
            for r, recorder in enumerate(recorders):
                for kind, extra in kinds:
                    if extra and not has_lossless(recorder):
                        continue
                    video = os.path.join(folder, "%d-%s.mp4" % (r, kind))
                    timings.setdefault((r, kind), []).append(
                        run_timed([recorder, "--frames", str(frames), "--video", video, *extra]))
        for (r, kind), runs in sorted(timings.items()):
            video = os.path.join(folder, "%d-%s.mp4" % (r, kind))
            wall = statistics.median(w for w, _ in runs)
            cpu = statistics.median(c for _, c in runs)
            line = "recorder %d %-8s %6.2f MB  wall %5.2f s (%4.1fx real time)  CPU %5.2f s  SSIM RGB %.4f, YUV %.4f" % (
                r + 1, kind, os.path.getsize(video) / 1e6, wall, show_seconds / wall, cpu, ssim(video, raw, "gbrp"),
                ssim(video, raw, "yuv444p"))
            if kind == "lossless":
                wav = os.path.join(folder, "sound.wav")
                subprocess.run([recorders[r], "--frames", str(frames), "--wav", wav], check=True,
                               stdout=subprocess.DEVNULL)
                exact_picture = decoded_digest(video, "v", "rawvideo") == file_digest(raw)
                exact_sound = decoded_digest(video, "a", "u8") == wav_samples_digest(wav)
                line += "  picture %s, sound %s" % ("exact" if exact_picture else "NOT exact",
                                                    "exact" if exact_sound else "NOT exact")
            print(line, flush=True)
        for r, recorder in enumerate(recorders):
            name = "%d.gif" % r
            gif = os.path.join(folder, name)
            subprocess.run([recorder, "--frames", str(GIF_FRAMES), "--video", gif], check=True,
                           stdout=subprocess.DEVNULL)
            delays = gif_delays(gif)
            duration = float(probe(gif, "format=duration")["format"]["duration"])
            # Two loops and more at the slowest a browser may play it.
            browser = gif_in_browser(folder, name, min(2.5 * 0.1 * len(delays), 30))
            print("recorder %d gif %d frames of the show (%.2f s): %.2f MB, %d frames, shortest delay %.2f s, "
                  "ffprobe %.2f s, Chromium %s" % (
                      r + 1, GIF_FRAMES, GIF_FRAMES / SHOW_RATE, os.path.getsize(gif) / 1e6, len(delays),
                      min(delays), duration,
                      "%.2f s" % browser if browser else "(not measured)"), flush=True)
    os.system("uptime")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("recorders", nargs="+")
    parser.add_argument("--frames", type=int, default=1402, help="frames of the show (default 1402, 20 s)")
    parser.add_argument("--rounds", type=int, default=3, help="alternating rounds (default 3)")
    args = parser.parse_args()
    measure(args.recorders, args.frames, args.rounds)


if __name__ == "__main__":
    main()
