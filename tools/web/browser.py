"""Headless Chromium driven over its DevTools protocol on a pipe (file
descriptors 3 and 4 of the browser), with the standard library only, and a
static server for a folder on 127.0.0.1."""
import base64
import functools
import http.server
import json
import os
import select
import shutil
import subprocess
import tempfile
import threading
import time

CHROMIUM_NAMES = ("chromium", "chromium-browser", "google-chrome")


def find_chromium():
    for name in CHROMIUM_NAMES:
        path = shutil.which(name)
        if path:
            return path
    return None


class ProtocolError(Exception):
    pass


class StaticServer:
    """Serves `folder` on 127.0.0.1 at a port the system picks."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class Browser:
    """One headless Chromium with a fresh profile, and one page in it."""

    def __init__(self, chromium, extra_flags=(), sound_needs_gesture=False):
        """`sound_needs_gesture`: sound starts only after a user activation,
        as in a browser people use (else it starts without one)."""
        self.profile = tempfile.mkdtemp(prefix="vumintro-chromium-")
        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + self.profile,
                 "--remote-debugging-pipe"]
        if not sound_needs_gesture:
            flags.append("--autoplay-policy=no-user-gesture-required")
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        # The child's descriptors 3 and 4 are set after the fork; they are
        # named in pass_fds so that closing the others spares them.
        def wire_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen([chromium, *flags, *extra_flags, "about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, pass_fds=(3, 4, to_browser_read, from_browser_write),
                                        preexec_fn=wire_pipes)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 1
        self._buffer = b""
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (ProtocolError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- protocol ---------------------------------------------------------
    def call(self, method, params=None, session=None, timeout=30):
        message_id = self._next_id
        self._next_id += 1
        message = {"id": message_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == message_id:
                if "error" in reply:
                    raise ProtocolError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def page(self, method, params=None, timeout=30):
        return self.call(method, params, self.session, timeout)

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._from_browser], [], [], left)[0]:
                raise ProtocolError("no answer from the browser in time")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise ProtocolError("the browser went away")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    # ---- page -------------------------------------------------------------
    def open(self, url, timeout=30):
        """Navigates to `url` and returns once its document has replaced the
        one before, so that what follows runs in the new page."""
        loader = self.page("Page.navigate", {"url": url}).get("loaderId")
        self._wait_for_event(lambda e: e["method"] == "Page.frameNavigated" and
                             e["params"]["frame"].get("loaderId") == loader, timeout)

    def _wait_for_event(self, matches, timeout):
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if matches(event):
                    del self.events[:i + 1]
                    return event
            self.events.clear()
            message = self._read_message(deadline)
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression (awaited if a promise)."""
        result = self.page("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True, "timeout": timeout * 1000},
                           timeout=timeout + 5)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise ProtocolError(details.get("exception", {}).get("description", details.get("text")))
        return result["result"].get("value")

    def wait_for(self, condition, timeout):
        """Waits until the JavaScript `condition` is truthy (checked inside the
        page every 20 ms), and returns its value; fails after `timeout` s."""
        script = """new Promise((resolve, reject) => {
            const until = performance.now() + %d;
            const check = () => {
                let value; try { value = (%s); } catch (e) {}
                if (value) resolve(value);
                else if (performance.now() > until) reject(new Error("timed out"));
                else setTimeout(check, 20);
            };
            check();
        })""" % (timeout * 1000, condition)
        try:
            return self.evaluate(script, timeout + 5)
        except ProtocolError as e:
            raise ProtocolError("waiting for %s: %s" % (condition, e))

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.page("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 1})

    def tap(self, x, y):
        """A finger's tap at (x, y) CSS pixels (touch emulation on)."""
        for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
            self.page("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def emulate_screen(self, width, height, pixel_ratio=1, touch=False):
        """A window of `width` x `height` CSS pixels at `pixel_ratio` device
        pixels each; with `touch`, a phone's touch screen and no mouse."""
        self.page("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": pixel_ratio, "mobile": touch})
        self.page("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})

    def screenshot(self, clip=None):
        """The page as shown (or the part `clip` names in CSS pixels: x, y,
        width, height, scale), a PNG in device pixels."""
        params = {"format": "png"}
        if clip:
            params["clip"] = clip
        return base64.b64decode(self.page("Page.captureScreenshot", params)["data"])

    def press(self, code, key, virtual_key):
        for kind in ("keyDown", "keyUp"):
            self.page("Input.dispatchKeyEvent", {"type": kind, "code": code, "key": key,
                                                 "windowsVirtualKeyCode": virtual_key})
