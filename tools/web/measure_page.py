"""Measures the web page's normal run in headless Chromium: frames per
second, how evenly they come, the CPU it takes, and the size of its files
(and of the page in one file).

The page is served from its folder on 127.0.0.1 and started by a click, as
a visitor starts it; after a few seconds of warming up, the show is watched
for SECONDS:

- frames: the canvas's putImageData calls (one per present of the program),
  their rate and the spread of the gaps between them;
- CPU of the page's thread: the growth of DevTools' TaskDuration
  (Performance.getMetrics) over the wall time;
- CPU of the whole browser (every Chromium process: the page, the audio
  service, the browser itself): user + system time from /proc;
- then the show out of view for 10 s behind another tab (frames per
  second, the sound queued in the page, underruns), and frozen for 10 s as
  a phone holds back a page in the background (how soon frames come again,
  and how far the sound is from the picture a second later).

Usage: measure_page.py WEB_DIR [SECONDS] [WIDTHxHEIGHT[@RATIO]]
(default 20 s in the browser's own window; a size such as 1280x800 or
390x844@3 gives the window that many CSS pixels of RATIO device pixels each)
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, StaticServer, find_chromium  # noqa: E402

PAGE_FILES = ("index.html", "vumintro.js", "vumintro.wasm")
ONE_FILE = "vumintro.html"
WARM_UP_SECONDS = 3
AWAY_SECONDS = 10

# Notes the time of every picture the page draws.
WATCH_PRESENTS = """(() => {
    window.presentTimes = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        window.presentTimes.push(performance.now());
        return put.apply(this, args);
    };
})()"""


def process_tree(root):
    """The pids of `root` and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = open("/proc/%s/stat" % entry).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def cpu_seconds(root):
    """User + system CPU seconds of `root`'s process tree."""
    ticks = 0
    for pid in process_tree(root):
        try:
            fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        ticks += int(fields[11]) + int(fields[12])  # utime, stime
    return ticks / os.sysconf("SC_CLK_TCK")


def task_seconds(browser):
    metrics = browser.page("Performance.getMetrics")["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def main():
    web_dir = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    window = sys.argv[3] if len(sys.argv) > 3 else None
    chromium = find_chromium()
    if not chromium:
        print("no chromium")
        return 1
    sizes = {name: os.path.getsize(os.path.join(web_dir, name)) for name in PAGE_FILES}
    for name, size in sizes.items():
        print("%-14s %8d bytes" % (name, size))
    print("%-14s %8d bytes" % ("together", sum(sizes.values())))
    one_file = os.path.join(web_dir, ONE_FILE)
    if os.path.exists(one_file):
        print("%-14s %8d bytes (the page in one file)" % (ONE_FILE, os.path.getsize(one_file)))

    server = StaticServer(web_dir)
    browser = Browser(chromium)
    try:
        browser.page("Performance.enable")
        if window:
            size, _, ratio = window.partition("@")
            width, height = (int(n) for n in size.split("x"))
            browser.emulate_screen(width, height, float(ratio or 1))
        browser.open(server.url + "index.html")
        browser.wait_for("!document.getElementById('start').hidden", 30)
        browser.evaluate(WATCH_PRESENTS)
        browser.click(100, 100)
        browser.wait_for("window.vumintroSound.send && window.presentTimes.length > 0", 30)
        time.sleep(WARM_UP_SECONDS)

        first = browser.evaluate("window.presentTimes.length")
        wall, task, cpu = time.monotonic(), task_seconds(browser), cpu_seconds(browser.process.pid)
        time.sleep(seconds)
        times = browser.evaluate("window.presentTimes.slice(%d)" % first)
        wall = time.monotonic() - wall
        task = task_seconds(browser) - task
        cpu = cpu_seconds(browser.process.pid) - cpu
        layout = browser.evaluate("window.vumintroLayout")
        away = measure_away(browser)
    finally:
        browser.close()
        server.close()

    gaps = [b - a for a, b in zip(times, times[1:])]
    print("frames         %d in %.1f s: %.1f per second" % (len(times), wall, len(times) / wall))
    if gaps:
        gaps.sort()
        print("frame gap      median %.2f ms, 1st %.2f, 99th %.2f, longest %.2f"
              % (statistics.median(gaps), gaps[len(gaps) // 100], gaps[len(gaps) * 99 // 100], gaps[-1]))
        print("gaps > 20 ms   %d" % sum(1 for g in gaps if g > 20))
    print("picture        %s device pixels, the frame enlarged by %d" % ("x".join(map(str, layout["box"])),
                                                                       layout["scale"]))
    print("page thread    %.1f %% of one core (TaskDuration)" % (100 * task / wall))
    print("all of Chromium %.1f %% of one core (user + system)" % (100 * cpu / wall))
    for line in away:
        print(line)
    return 0


def queue_report(browser):
    return browser.evaluate("Object.assign({presents: window.vumintroStats.presents}, window.vumintroSound.queue)")


def measure_away(browser):
    """The show out of view: behind another tab, then with the page frozen
    (as a phone holds back a page in the background); lines to print."""
    before = queue_report(browser)
    tab = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    browser.call("Target.activateTarget", {"targetId": tab})
    queued = []
    start = time.monotonic()
    while time.monotonic() - start < AWAY_SECONDS:
        time.sleep(0.25)
        queued.append(queue_report(browser)["queued"])
    hidden = queue_report(browser)
    browser.call("Target.closeTarget", {"targetId": tab})
    lines = ["behind a tab   %s for %d s: %.1f frames per second, sound queued %.3f to %.3f s, %d underruns"
             % (browser.evaluate("document.visibilityState"), AWAY_SECONDS,
                (hidden["presents"] - before["presents"]) / (time.monotonic() - start), min(queued), max(queued),
                hidden["underruns"] - before["underruns"])]

    before = queue_report(browser)
    browser.page("Page.setWebLifecycleState", {"state": "frozen"})
    time.sleep(AWAY_SECONDS)
    browser.page("Page.setWebLifecycleState", {"state": "active"})
    back = time.monotonic()
    browser.wait_for("window.vumintroStats.presents > %d" % before["presents"], 30)
    time.sleep(1)
    after = queue_report(browser)
    lines.append("frozen         for %d s: frames again after %.2f s; 1 s on, sound queued %.3f s, %.2f s of "
                 "stale sound dropped, %d underruns" % (AWAY_SECONDS, time.monotonic() - 1 - back, after["queued"],
                                                      after["dropped"] - before["dropped"],
                                                      after["underruns"] - before["underruns"]))
    return lines


if __name__ == "__main__":
    sys.exit(main())
