"""The intro studio (studio.html, one file) in headless Chromium, served
from the build's web folder on 127.0.0.1:

- every field filled and a module given (window.vumintroStudio.set), the
  preview started at a line of the text: the frame the show page reports
  is the recorder's frame with --assets of vumintro-kit's intro of the
  same inputs;
- "Download" saves a ZIP that is byte for byte vumintro-kit --zip of the
  same inputs, and whose files are those of vumintro-kit --out;
- a logo picture, given as pixels or chosen as a PNG file (which the
  browser decodes), gives the ZIP vumintro-kit --zip --logo gives;
- a character the kit refuses is marked at its line and column, and the
  mark's button selects it in the text;
- a saved settings file loads back into the same fields, and the texts
  travel in the page's address;
- opened from the folder as a file, the studio shows the same preview
  frame for the same inputs and zip() gives the same bytes, and a tune
  of its own list gives vumintro-kit --zip's ZIP with that tune.

Usage: test_studio.py --page-built|--missing-page-skips vumintro-kit vumintro-record WEB_DIR INPUTS TUNE
Exit code 77 (skipped) when Chromium is missing, or when the page was not
built (no emscripten) and --missing-page-skips says that is expected.
"""
import base64
import io
import json
import os
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib
import struct

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "web"))
from browser import Browser, ProtocolError, StaticServer, find_chromium  # noqa: E402
from test_page import recorder_digests  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import checklist  # noqa: E402

SKIP = 77
STUDIO_FILES = ["studio.html"]
OWN_TUNE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "player", "modules", "scale.mod")
TITLE = "JUMPINGOX"
BANNER = "NIGHT OWL BBS - CALL 555-0199"
COLOURS = "sunset"
FROM_LINE = 3  # the preview starts where this line of ad.txt comes in

check = checklist.Checklist()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def js(value):
    return json.dumps(value)


def kit_args(inputs, tune):
    return ["--text", os.path.join(inputs, "ad.txt"), "--title", TITLE, "--banner", BANNER,
            "--signoff", os.path.join(inputs, "bye.txt"), "--tune", tune, "--colours", COLOURS]


def studio_set(browser, values, tune=None):
    """vumintroStudio.set(values), with `tune` bytes as a Uint8Array."""
    tune_js = "null" if tune is None else "Uint8Array.from(atob(%s), c => c.charCodeAt(0))" % js(
        base64.b64encode(tune).decode())
    browser.evaluate("vumintroStudio.set(Object.assign(%s, {tune: %s}))" % (js(values), tune_js), 120)


def wait_for_file(path, timeout):
    """The downloaded file, once Chromium has renamed it into place."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return read(path)
        time.sleep(0.05)
    raise ProtocolError("no %s after %d s" % (path, timeout))


def texts_of(inputs):
    return {"text": read(os.path.join(inputs, "ad.txt")).decode(), "title": TITLE, "banner": BANNER,
            "signoff": read(os.path.join(inputs, "bye.txt")).decode(), "colours": COLOURS}


def preview_of(browser, inputs, tune):
    """Every field and the module set, the preview from FROM_LINE: its frame's number and digests."""
    browser.evaluate("document.getElementById('follow').checked = false;"
                     "document.getElementById('from-line').value = %d" % FROM_LINE)
    studio_set(browser, texts_of(inputs), read(tune))
    return browser.evaluate(
        "(b => [b.frame, b.frameSha256, b.dacSha256])(document.getElementById('preview').contentDocument.body.dataset)")


def check_preview_and_zip(browser, kit, recorder, inputs, tune, work, downloads):
    """The preview's frame and the downloaded ZIP, once checked."""
    texts = texts_of(inputs)
    frame, screen, dac = preview_of(browser, inputs, tune)
    check(browser.evaluate("vumintroStudio.refusals()") == [], "the kit takes every field and the module")
    shown = browser.evaluate("[%s].map(id => document.getElementById(id).value)" %
                             ",".join(js(k) for k in texts))
    # a text area keeps its lines with LF alone
    check(shown == [v.replace("\r\n", "\n") for v in texts.values()], "the fields show the inputs")
    intro = os.path.join(work, "intro")
    made = subprocess.run([kit, "--out", intro] + kit_args(inputs, tune), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    check(made.returncode == 0, "vumintro-kit makes the same intro (%s)" % made.stderr.decode().strip())
    check(int(frame) > 19 * 40, "the preview starts at line %d, past the lead-in (frame %s)" % (FROM_LINE, frame))
    own = recorder_digests(record=recorder, frames=int(frame), seed=None, work=work,
                           assets=os.path.join(intro, "assets"))
    check([screen, dac] == list(own), "the preview's frame %s is the recorder's with --assets of the kit's intro"
          % frame)

    browser.evaluate("document.getElementById('download').click()")
    downloaded = wait_for_file(os.path.join(downloads, "intro.zip"), 60)
    from_api = zip_of(browser)
    check(downloaded == from_api, "Download saves what zip() gives")
    cli_zip = os.path.join(work, "cli.zip")
    subprocess.run([kit, "--zip", cli_zip] + kit_args(inputs, tune), check=True, stdout=subprocess.DEVNULL)
    check(downloaded == read(cli_zip), "the ZIP is vumintro-kit --zip's, byte for byte")
    with zipfile.ZipFile(io.BytesIO(downloaded)) as z:
        zipped = {info.filename: z.read(info) for info in z.infolist()}
    folder = {}
    for top, _, names in os.walk(intro):
        for name in names:
            path = os.path.join(top, name)
            folder[os.path.relpath(path, intro)] = read(path)
    check(sorted(zipped) == sorted(folder) and all(zipped[n] == folder[n] for n in folder),
          "and holds every file of vumintro-kit --out, byte for byte (%s)" % sorted(zipped))
    return [frame, screen, dac], downloaded


def check_from_disk(browser, kit, web_dir, inputs, tune, served_preview, served_zip, work):
    """The studio opened as a file: nothing it needs is fetched."""
    browser.open("file://" + os.path.abspath(os.path.join(web_dir, "studio.html")))
    browser.wait_for("window.vumintroStudio", 60)
    preview = preview_of(browser, inputs, tune)
    check(preview == served_preview, "opened as a file, the studio previews the same frame %s" % preview[0])
    check(zip_of(browser) == served_zip, "and zip() gives the served studio's bytes")
    browser.evaluate("(c => { c.value = 'tunes/scale.mod'; c.dispatchEvent(new Event('change')); })"
                     "(document.getElementById('tune-choice'))")
    browser.wait_for("document.getElementById('tune-name').textContent.startsWith('a scale')", 30)
    cli_zip = os.path.join(work, "scale.zip")
    subprocess.run([kit, "--zip", cli_zip] + kit_args(inputs, OWN_TUNE), check=True, stdout=subprocess.DEVNULL)
    check(zip_of(browser) == read(cli_zip), "a tune of the studio's own list gives vumintro-kit --zip's ZIP with it")


def logo_pixels():
    """A 216x16 logo: white bars on black, a different width in each tile."""
    width, height = 216, 16
    rgba = bytearray()
    for y in range(height):
        for x in range(width):
            on = 2 <= y < 14 and x % 24 < 3 + (x // 24) * 2
            rgba += bytes([255, 255, 255, 255] if on else [0, 0, 0, 255])
    return width, height, bytes(rgba)


def png_of(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def zip_of(browser):
    return base64.b64decode(browser.evaluate(
        "vumintroStudio.zip().then(z => { let s = ''; for (const b of z) s += String.fromCharCode(b); return btoa(s); })"))


def check_logo(browser, kit, work):
    width, height, rgba = logo_pixels()
    png = os.path.join(work, "logo.png")
    with open(png, "wb") as f:
        f.write(png_of(width, height, rgba))
    cli_zip = os.path.join(work, "logo.zip")
    subprocess.run([kit, "--zip", cli_zip, "--logo", png], check=True, stdout=subprocess.DEVNULL)
    browser.evaluate("vumintroStudio.set({logo: {width: %d, height: %d, rgba: Uint8Array.from(atob(%s), "
                     "c => c.charCodeAt(0))}})" % (width, height, js(base64.b64encode(rgba).decode())), 120)
    check(zip_of(browser) == read(cli_zip), "a logo given as pixels gives vumintro-kit --zip --logo's ZIP")

    browser.evaluate("vumintroStudio.set({})", 120)
    document = browser.page("DOM.getDocument")
    node = browser.page("DOM.querySelector", {"nodeId": document["root"]["nodeId"], "selector": "#logo-file"})
    browser.page("DOM.setFileInputFiles", {"nodeId": node["nodeId"], "files": [png]})
    browser.wait_for("document.getElementById('logo-name').textContent.startsWith('logo.png')", 30)
    check(zip_of(browser) == read(cli_zip), "and so does the same logo chosen as a PNG file")


def check_refusal(browser):
    studio_set(browser, {"text": "fine\nlet it \u2603 snow"})
    refusals = browser.evaluate("vumintroStudio.refusals()")
    check(refusals == [{"field": "text", "line": 2, "column": 8, "message": "no ASCII form for U+2603"}],
          "a character without an ASCII form is refused at its line and column (%s)" % refusals)
    note = browser.evaluate("document.getElementById('text-refusal').textContent")
    check(note.startswith("line 2, column 8: no ASCII form for U+2603"), "the mark under the text says so (%r)" % note)
    selected = browser.evaluate("document.querySelector('#text-refusal button').click();"
                                "(t => t.value.slice(t.selectionStart, t.selectionEnd))(document.getElementById('text'))")
    check(selected == "\u2603", "its button selects the character (%r)" % selected)


def check_settings(browser, server, downloads):
    values = {"text": "# SETTINGS\nkept", "title": "KEPT", "banner": "SAVED AND LOADED", "signoff": "bye",
              "colours": "ice"}
    studio_set(browser, values)
    browser.evaluate("document.getElementById('save').click()")
    saved = wait_for_file(os.path.join(downloads, "intro-settings.json"), 30)
    address = browser.evaluate("location.hash")
    studio_set(browser, {})
    document = browser.page("DOM.getDocument")
    node = browser.page("DOM.querySelector", {"nodeId": document["root"]["nodeId"], "selector": "#load"})
    path = os.path.join(downloads, "loaded.json")
    with open(path, "wb") as f:
        f.write(saved)
    browser.page("DOM.setFileInputFiles", {"nodeId": node["nodeId"], "files": [path]})
    fields = "Object.fromEntries([%s].map(id => [id, document.getElementById(id).value]))" % ",".join(
        js(k) for k in values)
    loaded = browser.wait_for("(f => f.title === 'KEPT' && f)(%s)" % fields, 30)
    check(loaded == values, "a saved settings file loads back into the same fields (%s)" % loaded)

    browser.open(server.url + "studio.html?opened" + address)
    browser.wait_for("window.vumintroStudio", 60)
    from_address = browser.evaluate(fields)
    check(from_address == values, "the texts travel in the address (%s)" % address[:60])


def main():
    page_state, kit, recorder, web_dir, inputs, tune = sys.argv[1:7]
    built = all(os.path.exists(os.path.join(web_dir, n)) for n in STUDIO_FILES)
    if not built and page_state == "--missing-page-skips":
        print("SKIP: no studio built (emscripten is missing)")
        return SKIP
    check(built, "the studio is built in %s" % web_dir)
    chromium = find_chromium()
    if not chromium:
        print("SKIP: no chromium")
        return check.status() or SKIP
    if check.failures:
        return 1
    work = tempfile.mkdtemp(prefix="vumstudio")
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    server = StaticServer(web_dir)
    browser = Browser(chromium)
    try:
        browser.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        browser.open(server.url + "studio.html")
        browser.wait_for("window.vumintroStudio", 60)
        served_preview, served_zip = check_preview_and_zip(browser, kit, recorder, inputs, tune, work, downloads)
        check_logo(browser, kit, work)
        check_refusal(browser)
        check_settings(browser, server, downloads)
        check_from_disk(browser, kit, web_dir, inputs, tune, served_preview, served_zip, work)
    except ProtocolError as e:
        check(False, str(e))
    finally:
        browser.close()
        server.close()
        check.keep_or_remove(work)
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
