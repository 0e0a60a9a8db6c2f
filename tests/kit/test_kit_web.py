"""A kit intro's web page in headless Chromium.

Usage: test_kit_web.py --page-built|--missing-page-skips vumintro-kit vumintro-record WEB_DIR INPUTS TUNE
                       LARGE_TUNE

The kit makes an intro of one's own (INPUTS/ad.txt, INPUTS/bye.txt, a
title, a banner, TUNE, the sunset colours); its web/ holds the build's
page (WEB_DIR) with the intro's assets in index.html, and vumintro.html,
the page in one file with them. Served on 127.0.0.1, ?frames=N shows the
recorder's frame N of that intro (vumintro-record --assets) in its
colours, not the built-in intro's, and the intro's closing text;
vumintro.html opened alone from file:// shows the same.
The same for the intro with LARGE_TUNE, too large for a .COM: the page
carries it and plays it as the recorder does.

Exit code 77 (skipped) when Chromium is missing, or when the page was not
built (no emscripten) and --missing-page-skips says that is expected.
A kit with no page beside it writes its intro without web/ and says so.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "web"))
from browser import Browser, ProtocolError, StaticServer, find_chromium  # noqa: E402
from test_page import recorder_digests  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import checklist  # noqa: E402

SKIP = 77
PAGE_FILES = ["index.html", "vumintro.js", "vumintro.wasm"]
ONE_FILE = "vumintro.html"
TITLE = "JUMPINGOX"
BANNER = "NIGHT OWL BBS - CALL 555-0199"
FRAMES = 1000  # the text's headings have come in

check = checklist.Checklist()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def page_run(browser, url):
    """Digests and closing text of the page at `url`, run with ?frames=."""
    browser.open(url)
    return browser.wait_for(
        "document.body.dataset.ended === '0' && [document.body.dataset.frameSha256, "
        "document.body.dataset.dacSha256, document.getElementById('closing-text').textContent]", 120)


def served_page_run(browser, folder, query):
    server = StaticServer(folder)
    try:
        return page_run(browser, server.url + "index.html" + query)
    finally:
        server.close()


def check_kit_page(browser, intro, web_dir, recorder, work):
    web = os.path.join(intro, "web")
    check(sorted(os.listdir(web)) == sorted(PAGE_FILES + [ONE_FILE]),
          "web/ holds the page's three files and the page in one file (%s)" % os.listdir(web))
    check(all(read(os.path.join(web, n)) == read(os.path.join(web_dir, n)) for n in PAGE_FILES[1:]),
          "vumintro.js and vumintro.wasm are the build's")

    query = "?frames=%d" % FRAMES
    screen, dac, closing = served_page_run(browser, web, query)
    alone = tempfile.mkdtemp(prefix="one-file", dir=work)
    shutil.copy(os.path.join(web, ONE_FILE), alone)
    check(page_run(browser, "file://" + os.path.join(alone, ONE_FILE) + query) == [screen, dac, closing],
          "%s alone, opened from file://, shows the same frame and closing text" % ONE_FILE)
    own = recorder_digests(record=recorder, frames=FRAMES, seed=None, work=work,
                           assets=os.path.join(intro, "assets"))
    builtin = recorder_digests(record=recorder, frames=FRAMES, seed=None, work=work)
    check([screen, dac] == list(own), "the page's frame %d is the recorder's frame with --assets" % FRAMES)
    check(own[0] != builtin[0] and own[1] != builtin[1], "and not the built-in intro's frame and colours")

    signoff = read(os.path.join(intro, "assets", "signoff.txt")).decode("cp866").split("\r\n")
    check(closing.rstrip("\n").split("\n") == signoff, "the page prints the intro's closing text (%r)" % closing)


def make_intro(kit, out, inputs, tune):
    return subprocess.run([kit, "--out", out, "--text", os.path.join(inputs, "ad.txt"), "--title", TITLE,
                           "--banner", BANNER, "--signoff", os.path.join(inputs, "bye.txt"), "--tune", tune,
                           "--colours", "sunset"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def check_without_page(kit, inputs, tune, work):
    """A kit with no page beside it writes the rest of the intro, and says
    that web/ is missing."""
    alone = os.path.join(work, "alone", "bin")
    os.makedirs(alone)
    shutil.copy(kit, alone)
    out = os.path.join(work, "no-page")
    made = make_intro(os.path.join(alone, os.path.basename(kit)), out, inputs, tune)
    message = made.stderr.decode()
    check(made.returncode == 0 and os.path.exists(os.path.join(out, "VUMINTRO.COM")) and
          not os.path.exists(os.path.join(out, "web")) and "no web page" in message,
          "without a page beside it the kit writes its intro without web/ and says so (%r)" % message)


def main():
    page_state, kit, recorder, web_dir, inputs, tune, large_tune = sys.argv[1:8]
    work = tempfile.mkdtemp(prefix="vumkitweb")
    browser = None
    try:
        check_without_page(kit, inputs, tune, work)
        built = all(os.path.exists(os.path.join(web_dir, n)) for n in PAGE_FILES)
        chromium = find_chromium()
        if not built and page_state == "--missing-page-skips":
            print("SKIP: no web page built (emscripten is missing)")
            return check.status() or SKIP
        check(built, "the page is built in %s" % web_dir)
        if not chromium:
            print("SKIP: no chromium")
            return check.status() or SKIP
        if check.failures:
            return 1
        intro = os.path.join(work, "intro")
        made = make_intro(kit, intro, inputs, tune)
        check(made.returncode == 0, "the kit makes an intro (%s)" % made.stderr.decode().strip())
        if made.returncode != 0:
            return 1
        browser = Browser(chromium)
        check_kit_page(browser, intro, web_dir, recorder, work)
        if not os.path.exists(large_tune):
            check(os.environ.get("CI") != "true", "the large tune %s is there (CI)" % large_tune)
            print("%s not there (no real modules here): the large tune's page is not checked" % large_tune)
            return check.status()
        large = os.path.join(work, "large")
        made = make_intro(kit, large, inputs, large_tune)
        check(made.returncode == 0 and os.path.exists(os.path.join(large, "VUMINTRO.EXE")),
              "the kit makes an intro with the large tune (%s)" % made.stderr.decode().strip())
        check_kit_page(browser, large, web_dir, recorder, work)
    except ProtocolError as e:
        check(False, str(e))
    finally:
        if browser:
            browser.close()
        check.keep_or_remove(work)
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
