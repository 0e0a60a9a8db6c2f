"""The web page where people watch it, in headless Chromium whose sound
needs a gesture first, as in a browser people use:

- on a phone (390x844 CSS pixels at 3 device pixels each, touch only): a
  tap starts the show and its sound (an AnalyserNode hears it), a tap shows
  the controls, the pause control holds the picture and the sound and lets
  them go on, and the end control brings the closing text;
- at 1280x800, 1366x768 and on that phone, every row of the 320x200
  picture is as high as every other and every column as wide, measured in
  a screenshot of stripes one pixel wide;
- vumintro.html, the page in one file, opened from file:// with nothing
  beside it: within 500 KB, its ?frames=N digests are the recorder's, and
  a tap plays the show with sound;
- a page the browser freezes for a few seconds (as a phone does out of
  view) comes back with its sound in step with the picture.

Exit code 77 (skipped) when Chromium is missing, or when the page was not
built (no emscripten) and --missing-page-skips says that is expected.
Usage: test_screens.py --page-built|--missing-page-skips WEB_DIR VUMINTRO_RECORD ASSETS_DIR
"""
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dosbox"))
from browser import Browser, ProtocolError, StaticServer  # noqa: E402
import png_indices  # noqa: E402
from test_page import LOUDEST_SAMPLE, SKIP, fail, page_set_up, recorder_digests  # noqa: E402

PHONE = (390, 844, 3)
SCREENS = [(1280, 800, 1), (1366, 768, 1), PHONE]
ONE_FILE_LIMIT = 500 * 1024
ONE_FILE_FRAMES = [1, 700]
FROZEN_SECONDS = 3


def centre(browser, element_id):
    box = json.loads(browser.evaluate("JSON.stringify(document.getElementById('%s').getBoundingClientRect())"
                                      % element_id))
    return box["x"] + box["width"] / 2, box["y"] + box["height"] / 2


def hears_sound(browser):
    """True once the page's analyser hears more than a whisper (the music
    has quiet moments; it is heard within ten seconds)."""
    return any(browser.evaluate(LOUDEST_SAMPLE) > 8 for _ in range(20))


def tap_to_start(browser, url):
    browser.emulate_screen(*PHONE, touch=True)
    browser.open(url)
    browser.wait_for("!document.getElementById('start').hidden", 30)
    browser.tap(*centre(browser, "stage"))
    browser.wait_for("window.vumintroStats.presents > 70", 60)
    state = browser.wait_for("window.vumintroSound.context && window.vumintroSound.send && "
                             "window.vumintroSound.context.state", 30)
    if state != "running" or not hears_sound(browser):
        fail("%s: after a tap the sound is %s and the analyser hears nothing" % (url, state))


def check_phone(browser, url, signoff):
    tap_to_start(browser, url)
    print("ok: on a phone a tap starts the show, and its sound is heard")
    browser.tap(*centre(browser, "stage"))
    browser.wait_for("getComputedStyle(document.getElementById('controls')).opacity === '1'", 10)
    browser.tap(*centre(browser, "pause"))
    browser.wait_for("window.vumintroSound.context.state === 'suspended'", 10)
    held = browser.evaluate("window.vumintroStats.presents")
    time.sleep(0.5)  # long enough for 35 frames, were the show not paused
    if browser.evaluate("window.vumintroStats.presents") > held + 1:
        fail("the pause control lets the picture go on")
    browser.tap(*centre(browser, "pause"))
    browser.wait_for("window.vumintroSound.context.state === 'running' && "
                     "window.vumintroStats.presents > %d" % (held + 35), 10)
    print("ok: the pause control holds the picture and the sound, and lets them go on")
    browser.tap(*centre(browser, "end-show"))
    text = browser.wait_for("document.body.dataset.ended === '0' && "
                            "!document.getElementById('text-screen').hidden && "
                            "document.getElementById('closing-text').textContent", 30)
    if text.rstrip("\n").split("\n") != signoff:
        fail("the end control brings %r, not the closing text" % text)
    print("ok: a tap shows the controls, and the end control brings the closing text")


def check_held_back(browser, url):
    """A page the browser holds back (frozen, as a phone freezes a page out
    of view) comes back in step: the sound no further behind the picture
    than a fifth of a second, not the lost seconds played late."""
    tap_to_start(browser, url)
    presents = browser.evaluate("window.vumintroStats.presents")
    browser.page("Page.setWebLifecycleState", {"state": "frozen"})
    time.sleep(FROZEN_SECONDS)  # the page's own time stands still meanwhile
    browser.page("Page.setWebLifecycleState", {"state": "active"})
    try:
        browser.wait_for("window.vumintroStats.presents > %d && window.vumintroSound.queue.queued < 0.2"
                         % (presents + 70), 30)
    except ProtocolError:
        fail("after %d s frozen the sound lags the picture by %.2f s" %
             (FROZEN_SECONDS, browser.evaluate("window.vumintroSound.queue.queued")))
    print("ok: after %d s frozen the show goes on in step (%.3f s of sound queued)" %
          (FROZEN_SECONDS, browser.evaluate("window.vumintroSound.queue.queued")))


# Puts a pattern on the canvas as the program would: palette index 1 white,
# 0 black, on every other column (or row), starting with black.
STRIPES = """(() => {
    const indices = new Uint8Array(64000), dac = new Uint8Array(768).fill(0);
    dac.fill(63, 3, 6);
    for (let y = 0; y < 200; y++)
        for (let x = 0; x < 320; x++) indices[y * 320 + x] = (%s) & 1;
    present(indices, dac);
})()"""


def crossings(values):
    """Where a row of grey values crosses half-white, in pixels with
    fractions (a pixel's centre is at its index + 0.5)."""
    out = []
    for i in range(len(values) - 1):
        a, b = values[i], values[i + 1]
        if (a < 128) != (b < 128):
            out.append(i + 0.5 + (127.5 - a) / (b - a))
    return out


def stripe_sizes(browser, across):
    """The sizes, in device pixels, of the picture's columns (`across`) or
    rows, measured along a line one CSS pixel thick through its middle."""
    browser.evaluate(STRIPES % ("x" if across else "y"))
    box = json.loads(browser.evaluate("JSON.stringify(document.getElementById('picture').getBoundingClientRect())"))
    # The line reaches a little past the picture where the window has room.
    start, length = (box["x"], box["width"]) if across else (box["y"], box["height"])
    start, end = max(0, start - 2), start + length + 2
    if across:
        clip = {"x": start, "y": box["y"] + box["height"] / 2, "width": end - start, "height": 1}
    else:
        clip = {"x": box["x"] + box["width"] / 2, "y": start, "width": 1, "height": end - start}
    clip["scale"] = 1
    width, height, colour_type, samples, _ = png_indices.decode(browser.screenshot(clip))
    pixel = png_indices.CHANNELS[colour_type]
    green = samples[1::pixel] if pixel > 1 else samples
    line = green[:width] if across else green[width // 2::width]
    edges = crossings(line)
    return [b - a for a, b in zip(edges, edges[1:])]


def check_even_pixels(browser, url):
    for width, height, ratio in SCREENS:
        browser.emulate_screen(width, height, ratio, touch=(width, height, ratio) == PHONE)
        browser.open(url + "?frames=1")
        browser.wait_for("document.body.dataset.ended", 60)
        layout = browser.evaluate("JSON.stringify(window.vumintroLayout)")
        for across, count in ((True, 320), (False, 200)):
            sizes = stripe_sizes(browser, across)
            what = "%dx%d at %g: %s" % (width, height, ratio, "columns" if across else "rows")
            if len(sizes) != count - 1 or max(sizes) - min(sizes) > 0.5:
                fail("%s (%s): %d sizes from %.2f to %.2f device pixels" %
                     (what, layout, len(sizes), min(sizes or [0]), max(sizes or [0])))
            print("ok: %s all %.2f device pixels (within %.2f)" % (what, sum(sizes) / len(sizes),
                                                                   max(sizes) - min(sizes)))


def check_one_file(browser, web_dir, record, work):
    alone = os.path.join(work, "alone")
    os.makedirs(alone)
    page = os.path.join(alone, "vumintro.html")
    shutil.copy(os.path.join(web_dir, "vumintro.html"), page)
    size = os.path.getsize(page)
    if size > ONE_FILE_LIMIT:
        fail("vumintro.html is %d bytes, more than %d" % (size, ONE_FILE_LIMIT))
    url = "file://" + page
    browser.emulate_screen(1280, 800)
    for frames in ONE_FILE_FRAMES:
        browser.open("%s?frames=%d" % (url, frames))
        got = browser.wait_for("document.body.dataset.frameSha256 && "
                               "[document.body.dataset.frameSha256, document.body.dataset.dacSha256]", 120)
        if got != list(recorder_digests(record, frames, None, work)):
            fail("vumintro.html?frames=%d from file:// reports %s, not the recorder's frame" % (frames, got))
    tap_to_start(browser, url)
    print("ok: vumintro.html (%d bytes) alone from file:// shows the recorder's frames and plays with sound" % size)


def main():
    set_up = page_set_up(("index.html", "vumintro.js", "vumintro.wasm", "vumintro.html"))
    if not set_up:
        return SKIP
    web_dir, record, assets_dir, signoff, chromium = set_up
    server = StaticServer(web_dir)
    browser = Browser(chromium, sound_needs_gesture=True)
    try:
        check_phone(browser, server.url + "index.html", signoff)
        check_even_pixels(browser, server.url + "index.html")
        with tempfile.TemporaryDirectory() as work:
            check_one_file(browser, web_dir, record, work)
        check_held_back(browser, server.url + "index.html")  # last: headless Chromium hung on a navigation after a freeze
    except ProtocolError as e:
        fail(str(e))
    finally:
        browser.close()
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
