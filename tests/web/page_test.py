#!/usr/bin/env python3
"""The page in a real browser, driven as a person would: numbers typed key by key, the lines read
from the page (each line's data-line) and held to digitword-words' lines for the same number,
list and count, byte for byte; a bad number; a word list picked from a file; the link form; the
keyboard; a search that fails and comes back; a search that would take minutes, which leaves the
page usable; and no request to any host but the page's own.

usage: page_test.py PAGE_DIR NATIVE_BUILD [--screenshot PNG]

PAGE_DIR is the built page (build/wasm/web); NATIVE_BUILD holds the native programs the lines
are compared with. Prints one line per failed check and exits 1 when any failed."""

import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Server  # noqa: E402

# Numbers of our own, written as people write them: German ones for the German list, North
# American ones for the American list.
GERMAN = [
    "030 1234567", "0170 9876543", "089/32168-0", "+49 40 4289 1234", "0221 560 80 90",
    "06221 54 0", "0511 76 23 45", "(0351) 488 44 22", "0711-2255 888", "0157 33 71 26 04",
]
AMERICAN = [
    "(212) 555-0142", "415.555.0199", "+1 617 555 0123", "800-356-9377", "312 555 0170",
    "1-206-555-0188", "(702) 555-0111", "646 555 2389", "213-555-0190", "(305) 555-7424",
]

failures = []

# Makes the page's workers run worker.js with a search for arguments[1] that never ends (a blob
# worker that loads the page's scripts by their full address, arguments[0] being the page's folder).
SLOW_WORKER = """
const shim = `
  const shimBase = ${JSON.stringify(arguments[0])};
  const shimLoad = self.importScripts.bind(self);
  self.importScripts = (...urls) => shimLoad(...urls.map((u) => new URL(u, shimBase).href));
  importScripts("worker.js");
  const shimAnswer = self.onmessage;
  self.onmessage = (event) => {
    if (event.data.op === "words" && event.data.text === ${JSON.stringify(arguments[1])}) for (;;) {}
    shimAnswer(event);
  };`;
const Real = window.Worker;
const url = URL.createObjectURL(new Blob([shim], {type: "text/javascript"}));
window.Worker = function () { return new Real(url); };
"""


def check(what, got, want):
    if got != want:
        failures.append("%s:\n  page:    %r\n  command: %r" % (what, got, want))


class Commands:
    """What `digitword-words -d LIST -n N NUMBER` prints for a number: its lines without their
    "NUMBER: ", or what it says is wrong with a bad number. Its cache of converted lists is a
    folder of the test's own."""

    def __init__(self, native, scratch):
        self.program = os.path.join(native, "tools", "words", "digitword-words")
        self.env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"))

    def run(self, number, word_list, n):
        return subprocess.run([self.program, "-d", word_list, "-n", str(n), "--", number],
                              capture_output=True, text=True, env=self.env)

    def lines(self, number, word_list, n):
        r = self.run(number, word_list, n)
        out = []
        for line in r.stdout.splitlines():
            out.append(line.split(": ", 1)[1])
        return out

    def why(self, number, word_list):
        """What the command says is wrong with a bad number."""
        r = self.run(number, word_list, 1)
        head = "digitword-words: %s: " % number
        first = r.stderr.splitlines()[0]
        return first[len(head):] if first.startswith(head) else first


def page_lines(b):
    return b.run("return [...document.querySelectorAll('#results li')].map(l => l.dataset.line)")


def settle(b):
    """Waits until the page shows the answer for what its field, list and count say now."""
    b.wait("return digitwordPage.settled()", 20)


def type_number(b, number):
    b.clear("#number")
    b.type("#number", number)
    settle(b)


def choose_list(b, name):
    b.click("#list option[value='%s']" % name)
    b.wait("return digitwordPage.loaded === arguments[0]", 20, name)


def main():
    page_dir, native = sys.argv[1], sys.argv[2]
    screenshot = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--screenshot" else None
    scratch = tempfile.mkdtemp(prefix="digitword-web-")
    commands = Commands(native, scratch)
    lists = {name: os.path.join(page_dir, "lists", name + ".dict") for name in ("de", "en")}
    server = Server(page_dir)
    b = Browser()
    try:
        # The page opens on the German list with an empty field.
        b.go(server.origin + "/index.html")
        b.wait("return window.digitwordPage && digitwordPage.ready", 30)
        check("status of an empty field", b.run("return document.getElementById('status').textContent"),
              "Type a number to see its words.")

        # Twenty numbers typed key by key, each list's best 10 (the page's first count).
        for name, numbers in (("de", GERMAN), ("en", AMERICAN)):
            choose_list(b, name)
            for number in numbers:
                type_number(b, number)
                check("%s with the %s list" % (number, name), page_lines(b),
                      commands.lines(number, lists[name], 10))

        # More lines on request: ten more each time, kept for the numbers typed after.
        type_number(b, AMERICAN[0])
        b.click("#more")
        settle(b)
        check("%s after one 'more'" % AMERICAN[0], page_lines(b),
              commands.lines(AMERICAN[0], lists["en"], 20))
        count = 20

        # A bad number: a short message next to the field, no lines, and the page goes on.
        for bad in ("0221 56x 80", "1" * 51):
            type_number(b, bad)
            check("message for %r" % bad,
                  b.run("return document.getElementById('number-message').textContent"),
                  commands.why(bad, lists["en"]))
            check("lines for %r" % bad, page_lines(b), [])
        check("the field marked invalid",
              b.run("return document.getElementById('number').getAttribute('aria-invalid')"), "true")
        type_number(b, AMERICAN[1])
        check("message after a good number again",
              b.run("return document.getElementById('number-message').textContent"), "")
        check("%s after a bad number" % AMERICAN[1], page_lines(b),
              commands.lines(AMERICAN[1], lists["en"], count))

        # The link form: number, list and count come from the address.
        number = GERMAN[3]
        query = urllib.parse.urlencode({"number": number, "list": "de", "n": "3"})
        b.go(server.origin + "/index.html?" + query)
        b.wait("return window.digitwordPage && digitwordPage.ready", 30)
        check("the link's lines", page_lines(b), commands.lines(number, lists["de"], 3))
        check("the link's field", b.run("return document.getElementById('number').value"), number)
        check("the link's list", b.run("return document.getElementById('list').value"), "de")
        check("the page's own link", b.run("return document.getElementById('link').getAttribute('href')"),
              "index.html?" + query)

        # A call into the module that traps: here a number far outside the module's memory handed
        # to the search as the address of its text, sent to the worker as the page's own requests
        # are. The page starts a fresh worker and shows the lines again.
        b.run("digitwordPage.worker.postMessage({id: 0, op: 'words', text: 0xFFFFFFF0, count: 1})")
        type_number(b, GERMAN[0])
        b.wait("return digitwordPage.restarts === 1 && digitwordPage.loaded === 'de'"
               " && document.querySelectorAll('#results li').length > 0", 30)
        settle(b)
        check("what the trap threw", b.run("return digitwordPage.lastFailure"),
              "RuntimeError: memory access out of bounds")
        check("lines after a restart", page_lines(b), commands.lines(GERMAN[0], lists["de"], 3))

        # A fresh worker that fails too (here every load of a list fails, its file put in a
        # folder the module does not have): the page stops trying, says so, and searches again
        # at the next key once loads work.
        b.run("window.realPost = Worker.prototype.postMessage;"
              "Worker.prototype.postMessage = function (m, t) {"
              "  if (m && m.op === 'load') m = Object.assign({}, m, {name: 'missing/' + m.name});"
              "  return realPost.call(this, m, t); };"
              "digitwordPage.worker.postMessage({id: 0, op: 'words', text: 0xFFFFFFF0, count: 1})")
        b.wait("return document.getElementById('status').textContent ==="
               " 'The search could not be started again: reload the page.'", 20)
        check("fresh workers when each fails", b.run("return digitwordPage.restarts"), 3)
        b.run("Worker.prototype.postMessage = realPost")
        type_number(b, GERMAN[0])
        check("lines after the loads work again", page_lines(b),
              commands.lines(GERMAN[0], lists["de"], 3))

        # The keyboard alone: from the field, Tab reaches the list, and the arrow keys there
        # choose another list, whose lines follow at once.
        b.click("#number")
        b.keys("\ue004")
        check("focus after Tab", b.run("return document.activeElement.id"), "list")
        b.keys("\ue015")
        b.wait("return digitwordPage.loaded === 'en'", 20)
        settle(b)
        check("%s after choosing by key" % GERMAN[0], page_lines(b),
              commands.lines(GERMAN[0], lists["en"], 3))

        # A word list of one's own, picked from a file and converted on the page: the same
        # lines as the command with that list converted by digitword-dict.
        own = os.path.join(scratch, "mine.txt")
        with open(own, "w", encoding="utf-8") as f:
            f.write("Bär\nÖl\nmüde\nTür\nZug\nzwei\nACME\ndrei\nvier\nfünf\nAbend\nKätzchen\n"
                    "Spaß\nMaß\nEis\nHaus\nMaus\nRad\nTag\nWeg\nBad\nmag\nHund\nWald\nFeld\n")
        b.click("#list option[value='own']")
        b.call("POST", "/element/%s/value" % b.find("#own-file"), {"text": own})
        b.wait("return digitwordPage.loaded === 'own' && digitwordPage.ownName === 'mine.txt'", 20)
        for number in ("0221 56", "345 87", "28 12 76 32"):
            type_number(b, number)
            check("%s with a picked list" % number, page_lines(b), commands.lines(number, own, 3))
        # A picked file that is a dictionary already is taken as it stands, as the command takes it.
        b.call("POST", "/element/%s/value" % b.find("#own-file"), {"text": os.path.abspath(lists["en"])})
        b.wait("return digitwordPage.loaded === 'own' && digitwordPage.ownName === 'en.dict'", 20)
        type_number(b, AMERICAN[2])
        check("%s with a picked dictionary" % AMERICAN[2], page_lines(b),
              commands.lines(AMERICAN[2], lists["en"], 3))

        # A search that would take minutes: from here on, the page's workers are its own
        # worker.js with one change, a search for 50 fives that never ends (as a search over a
        # number with very many ways to be written holds the worker). The page stays usable while
        # it runs, says it is still working, takes the next number at once, and after a while
        # says why there are no lines.
        fives = "5" * 50
        b.run(SLOW_WORKER, server.origin + "/", fives)
        b.run("digitwordPage.worker.postMessage({id: 0, op: 'words', text: 0xFFFFFFF0, count: 1})")
        choose_list(b, "en")
        asked = len(server.paths)
        b.clear("#number")
        b.type("#number", fives)
        b.wait("return document.getElementById('status').textContent === 'Still working…'", 10)
        check("the field while the search runs", b.run("return document.getElementById('number').value"),
              fives)
        type_number(b, AMERICAN[3])
        check("%s after a long search" % AMERICAN[3], page_lines(b),
              commands.lines(AMERICAN[3], lists["en"], 3))
        # What the live region says meanwhile: the superseded searches add nothing to it.
        b.run("window.said = []; new MutationObserver(() => said.push("
              "document.getElementById('status').textContent)).observe("
              "document.getElementById('status'), {childList: true, characterData: true, subtree: true})")
        b.clear("#number")
        b.type("#number", fives)
        settle(b)
        message = ("This number can be written in too many ways to try them all on this page. "
                   "The command digitword-words tries them all.")
        check("message for 50 fives", b.run("return document.getElementById('status').textContent"),
              message)
        said = b.run("return said")
        check("the live region's last words for 50 fives", said[-2:], ["Still working…", message])
        check("times it said it was still working", said.count("Still working…"), 1)
        check("lines for 50 fives", page_lines(b), [])
        b.type("#number", "\ue003" * 48)
        settle(b)
        check("55 after the long search", page_lines(b), commands.lines("55", lists["en"], 3))
        # The fresh workers took the module and the list the page had fetched already.
        check("the module and lists asked for again",
              [p for p in server.paths[asked:] if p.endswith((".wasm", ".dict"))], [])
        check("fresh workers for the long search", b.run("return digitwordPage.replaced > 0"), True)

        # A phone-sized screen with a number's lines: the picture in the README.
        if screenshot:
            b.window(420, 1000)
            b.go(server.origin + "/index.html?" +
                 urllib.parse.urlencode({"number": "089 5484 2573", "list": "de", "n": "6"}))
            b.wait("return window.digitwordPage && digitwordPage.ready", 30)
            b.run("document.activeElement.blur()")
            b.screenshot(screenshot)

        # Nothing the browser asked for went anywhere but the page's own server (the browser's
        # internal pages and inline data aside), and the server was asked only for the page's
        # files (and the icon a browser asks every server for).
        for url in b.requested_urls():
            scheme = urllib.parse.urlsplit(url).scheme
            if scheme in ("chrome", "data", "blob", "about", "devtools"):
                continue
            if not url.startswith(server.origin + "/"):
                failures.append("a request left the machine: " + url)
        files = {urllib.parse.urlsplit(p).path for p in server.paths} - {"/favicon.ico"}
        check("files the server gave", sorted(files),
              ["/digitword-web.js", "/digitword-web.wasm", "/index.html", "/lists/de.dict",
               "/lists/en.dict", "/page.js", "/style.css", "/worker.js"])
    finally:
        b.close()
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("page: every check passed")


if __name__ == "__main__":
    main()
