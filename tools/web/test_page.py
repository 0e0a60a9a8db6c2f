"""The web page in headless Chromium, served from its folder on 127.0.0.1:

- ?frames=N (and ?seed=HEX) reports the digests of the recorder's frame N;
- a page that carries its own asset block shows those assets, and one with
  a spoilt block says so instead of running;
- a normal run starts on a click, draws a picture, sounds through WebAudio,
  and Esc brings the closing text; "watch again" runs the show once more.

Exit code 77 (skipped) when Chromium is missing, or when the page was not
built (no emscripten) and --missing-page-skips says that is expected.
Usage: test_page.py --page-built|--missing-page-skips WEB_DIR VUMINTRO_RECORD ASSETS_DIR
"""
import base64
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dosbox"))
from browser import Browser, ProtocolError, StaticServer, find_chromium  # noqa: E402
from png_indices import read_indices  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from asset_block import ASSET_FILES, asset_block  # noqa: E402

SKIP = 77
# (frames, seed): the first frame, the crawl well under way, a later frame
# after the title has sparkled, and two seeds on the same frame.
DETERMINISTIC_RUNS = [(1, None), (350, None), (700, None), (350, "1A2B"), (350, "FFFF")]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def png_palette(path):
    data = open(path, "rb").read()
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"PLTE":
            return data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raise ValueError("%s: no palette" % path)


def recorder_digests(record, frames, seed, work, assets=None):
    """SHA-256 of frame N's palette indices and of its DAC (6-bit values),
    from the recorder's PNG; `assets` is a kit's assets/ folder."""
    out = tempfile.mkdtemp(dir=work)
    command = [record, "--frames", str(frames), "--every", str(frames), "--png-dir", out]
    if seed:
        command += ["--seed", seed]
    if assets:
        command += ["--assets", assets]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, timeout=300)
    png = os.path.join(out, "frame-%05d.png" % frames)
    _, _, indices = read_indices(png)
    dac = bytes(component >> 2 for component in png_palette(png))  # the PNG widens 6 bits to 8
    return hashlib.sha256(indices).hexdigest(), hashlib.sha256(dac).hexdigest()


def check_deterministic_runs(browser, url, record, work):
    for frames, seed in DETERMINISTIC_RUNS:
        query = "?frames=%d" % frames + ("&seed=" + seed if seed else "")
        browser.open(url + "index.html" + query)
        got = browser.wait_for("document.body.dataset.frameSha256 && "
                               "[document.body.dataset.frameSha256, document.body.dataset.dacSha256]", 120)
        want = list(recorder_digests(record, frames, seed, work))
        if got != want:
            fail("%s: the page reports %s, the recorder's frame gives %s" % (query, got, want))
        print("ok: %s equals the recorder's frame" % query)


def open_page_with_assets(browser, web_dir, work, name, block, query):
    """Opens a copy of the page whose index.html carries `block`, served
    from a folder of its own; returns its server."""
    folder = os.path.join(work, name)
    shutil.copytree(web_dir, folder)
    page = os.path.join(folder, "index.html")
    html = open(page, encoding="utf-8").read()
    place = '<script type="application/octet-stream" id="vumintro-assets">'
    if html.count(place + "</script>") != 1:
        fail("index.html has no empty place for an asset block")
    open(page, "w", encoding="utf-8").write(html.replace(place, place + base64.b64encode(block).decode(), 1))
    server = StaticServer(folder)
    browser.open(server.url + "index.html" + query)
    return server


def check_kit_pages(browser, web_dir, assets_dir, work):
    assets = [open(os.path.join(assets_dir, name), "rb").read() for name in ASSET_FILES] + [b""]
    assets[4] = "KIT PAGE\r\nСвои ассеты".encode("cp866")  # another closing text, Cyrillic too
    server = open_page_with_assets(browser, web_dir, work, "kit", asset_block(assets), "?frames=2")
    text = browser.wait_for("document.body.dataset.ended === '0' && "
                            "document.getElementById('closing-text').textContent", 60)
    server.close()
    if text.rstrip("\n").split("\n") != ["KIT PAGE", "Свои ассеты"]:
        fail("the kit page closes with %r" % text)
    print("ok: a page with its own asset block shows its assets")

    spoilt = bytearray(asset_block(assets))
    spoilt[12:14] = struct.pack("<H", 0xFFFF)  # the font's size runs past the block
    server = open_page_with_assets(browser, web_dir, work, "spoilt", bytes(spoilt), "?frames=2")
    error = browser.wait_for("document.body.dataset.error", 60)
    server.close()
    if "asset block" not in error:
        fail("a spoilt asset block gives %r" % error)
    print("ok: a spoilt asset block is refused: %s" % error)


def check_bad_query(browser, url):
    browser.open(url + "index.html?frames=12x")
    error = browser.wait_for("document.body.dataset.error", 30)
    if "frames" not in error:
        fail("?frames=12x: the page says %r" % error)
    print("ok: a bad query is refused: %s" % error)


NON_BLACK_PIXELS = """(() => {
    const c = document.getElementById("screen");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) n++;
    return n;
})()"""

# The analyser's waveform over the page's next half second: the largest
# distance from silence (128) it shows.
LOUDEST_SAMPLE = """new Promise(resolve => {
    const a = window.vumintroSound.analyser, data = new Uint8Array(a.fftSize);
    let loudest = 0, rounds = 0;
    const look = () => {
        a.getByteTimeDomainData(data);
        for (const v of data) loudest = Math.max(loudest, Math.abs(v - 128));
        if (++rounds < 25) setTimeout(look, 20); else resolve(loudest);
    };
    look();
})"""


def check_normal_run(browser, url, signoff):
    browser.open(url + "index.html")
    prompt = browser.wait_for("!document.getElementById('start').hidden && "
                              "document.getElementById('start').textContent", 30)
    if prompt != "tap, click or press a key to start":
        fail("the start prompt reads %r" % prompt)
    browser.click(100, 100)
    browser.wait_for("window.vumintroStats.presents > 140", 60)  # two seconds of show
    lit = browser.evaluate(NON_BLACK_PIXELS)
    if lit < 1000:
        fail("the canvas shows only %d lit pixels" % lit)
    print("ok: the canvas shows the picture (%d lit pixels)" % lit)

    browser.wait_for("window.vumintroSound.send", 30)
    loudest = 0
    for _ in range(20):  # the music has quiet moments; it is heard within ten seconds
        loudest = max(loudest, browser.evaluate(LOUDEST_SAMPLE))
        if loudest > 8:
            break
    if loudest <= 8:
        fail("the WebAudio output stays silent (largest deviation %d)" % loudest)
    print("ok: WebAudio output is not silent (largest deviation %d of 128)" % loudest)

    browser.press("Escape", "Escape", 27)
    text = browser.wait_for("document.body.dataset.ended === '0' && "
                            "!document.getElementById('text-screen').hidden && "
                            "document.getElementById('screen').hidden && "
                            "document.getElementById('closing-text').textContent", 30)
    lines = text.rstrip("\n").split("\n")
    if lines != signoff:
        fail("after Esc the page shows %r, not the closing text %r" % (lines, signoff))
    print("ok: Esc brings the closing text (%d lines)" % len(lines))

    presents = browser.evaluate("window.vumintroStats.presents")
    browser.evaluate("document.getElementById('again').click()")
    browser.wait_for("!document.getElementById('screen').hidden && "
                     "window.vumintroStats.presents > %d" % (presents + 70), 60)
    if browser.evaluate(NON_BLACK_PIXELS) < 1000:
        fail("watch again shows a black canvas")
    print("ok: watch again runs the show again")


def page_set_up(page_files):
    """The arguments of a page test, once the page's files and Chromium are
    there: (web folder, recorder, assets folder, closing text's lines,
    Chromium); None when the test skips, after saying why."""
    page_state, web_dir, record, assets_dir = sys.argv[1:5]
    missing = [name for name in page_files if not os.path.exists(os.path.join(web_dir, name))]
    if missing and page_state == "--missing-page-skips":
        print("SKIP: no web page built (emscripten is missing)")
        return None
    if missing:
        fail("%s missing from %s" % (", ".join(missing), web_dir))
    chromium = find_chromium()
    if not chromium:
        print("SKIP: no chromium")
        return None
    with open(os.path.join(assets_dir, "signoff.txt"), "rb") as f:
        signoff = f.read().decode("cp866").replace("\r\n", "\n").rstrip("\n").split("\n")
    return web_dir, record, assets_dir, signoff, chromium


def main():
    set_up = page_set_up(("index.html", "vumintro.js", "vumintro.wasm"))
    if not set_up:
        return SKIP
    web_dir, record, assets_dir, signoff, chromium = set_up
    server = StaticServer(web_dir)
    browser = Browser(chromium)
    try:
        with tempfile.TemporaryDirectory() as work:
            check_deterministic_runs(browser, server.url, record, work)
            check_kit_pages(browser, web_dir, assets_dir, work)
        check_bad_query(browser, server.url)
        check_normal_run(browser, server.url, signoff)
    except ProtocolError as e:
        fail(str(e))
    finally:
        browser.close()
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
