"""A real browser on the page: Debian's chromium, headless, driven through chromium-driver's
WebDriver protocol (plain HTTP and JSON, so nothing but Python's own library is needed), and a
static file server on 127.0.0.1 that records every path it was asked for.

Every host but 127.0.0.1 is unreachable to the browser (its resolver maps every name to
nothing), and the browser's own background traffic (updates, sync, field trials) is off, so any
request the page made elsewhere would fail and show in the browser's network log."""

import base64
import functools
import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """Serves `folder` on 127.0.0.1; `paths` lists every path asked for, in order."""

    def __init__(self, folder):
        self.paths = []
        paths = self.paths

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                paths.append(self.path)
                super().do_GET()

        Handler.extensions_map = dict(Handler.extensions_map, **{".wasm": "application/wasm"})
        handler = functools.partial(Handler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.origin = "http://127.0.0.1:%d" % self.port
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class WebDriverError(Exception):
    pass


class Browser:
    """One chromium session through chromedriver. Chromium as root needs --no-sandbox; it is
    passed only then."""

    def __init__(self, width=1000, height=900):
        self.profile = tempfile.mkdtemp(prefix="digitword-chromium-")
        self.port = free_port()
        self.driver = subprocess.Popen(
            [shutil.which("chromedriver") or "chromedriver", "--port=%d" % self.port],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        args = [
            "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--disable-extensions", "--no-default-browser-check",
            # A container's /dev/shm is often too small for the browser's shared memory.
            "--disable-dev-shm-usage",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height),
        ]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        binary = shutil.which("chromium") or "/usr/bin/chromium"
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": binary, "args": args},
            "goog:loggingPrefs": {"performance": "ALL", "browser": "ALL"},
        }}}
        deadline = time.time() + 20
        while True:
            try:
                value = self._request("POST", "/session", caps)
                break
            except (urllib.error.URLError, ConnectionError):
                if time.time() > deadline:
                    self.close()
                    raise
                time.sleep(0.1)
        self.session = "/session/" + value["sessionId"]

    def _request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as e:
            raise WebDriverError("%s %s: %s" % (method, path, e.read().decode(errors="replace")))

    def call(self, method, path, body=None):
        return self._request(method, self.session + path, body)

    def go(self, url):
        self.call("POST", "/url", {"url": url})

    def run(self, script, *args):
        """Runs `script` (a function body) in the page and returns what it returns."""
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def wait(self, script, timeout=10.0, *args):
        """Waits until `script` returns something true and returns it (the bound is wide: it
        only ends a run that would hang)."""
        deadline = time.time() + timeout
        while True:
            value = self.run(script, *args)
            if value:
                return value
            if time.time() > deadline:
                raise AssertionError("timed out waiting for: " + script)
            time.sleep(0.02)

    def find(self, css):
        return self.call("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]

    def type(self, css, text):
        """Types `text` into the element, one key at a time, as a person would."""
        self.call("POST", "/element/%s/value" % self.find(css), {"text": text})

    def clear(self, css):
        self.call("POST", "/element/%s/clear" % self.find(css), {})

    def click(self, css):
        self.call("POST", "/element/%s/click" % self.find(css), {})

    def keys(self, text):
        """Keys to whatever has the focus (\\ue004 is Tab, \\ue007 Enter)."""
        actions = [{"type": "keyDown", "value": c} for c in text]
        ups = [{"type": "keyUp", "value": c} for c in text]
        steps = []
        for down, up in zip(actions, ups):
            steps += [down, up]
        self.call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard",
                                                     "actions": steps}]})

    def window(self, width, height):
        self.call("POST", "/window/rect", {"width": width, "height": height})

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("GET", "/screenshot")))

    def requested_urls(self):
        """Every URL the browser asked for since the last call (its network log)."""
        urls = []
        for entry in self.call("POST", "/se/log", {"type": "performance"}):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def close(self):
        try:
            if getattr(self, "session", None):
                self._request("DELETE", self.session)
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
        shutil.rmtree(self.profile, ignore_errors=True)
