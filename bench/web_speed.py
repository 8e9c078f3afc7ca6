#!/usr/bin/env python3
"""How quickly the page answers, measured inside the browser (the Performance API): the time from
the page's start (navigation) to its first lines, opened with the German list and a number in
the address, and the time from each key's input event to its lines in the page and to the start
of the next frame. Headless chromium through chromium-driver (tests/web/browser.py), the page
served from 127.0.0.1.

usage: bench/web_speed.py PAGE_DIR [OUT.md]   (PAGE_DIR: build/wasm/web, from the preset wasm)
"""

import os
import platform
import statistics
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser, Server  # noqa: E402
from page_test import SLOW_WORKER  # noqa: E402

LOADS = 10
BUSY = 5
BUSY_NUMBER = "212 555 0142"
OWN_LIST = "/usr/share/dict/ngerman"
NUMBERS = ["030 1234567", "0170 9876543", "089/32168-0", "+49 40 4289 1234", "0221 560 80 90",
           "06221 54 0", "0511 76 23 45", "(0351) 488 44 22", "0711-2255 888", "0157 33 71 26 04"]


def describe(values):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return "median %.1f ms, 95th percentile %.1f ms, most %.1f ms (%d)" % (
        statistics.median(values), p95, values[-1], len(values))


def main():
    page_dir = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else None
    server = Server(page_dir)
    b = Browser()
    try:
        first = []
        query = urllib.parse.urlencode({"number": NUMBERS[0], "list": "de", "n": "10"})
        for i in range(LOADS):
            # A fresh profile's cache is warm after the first load; both are counted.
            b.go(server.origin + "/index.html?" + query + "&load=%d" % i)
            first.append(b.wait("const m = performance.getEntriesByName('digitword-first-results');"
                                " return m.length ? m[0].startTime : 0", 30))
        # One key at a time, 80 ms apart as a quick typist's keys are: each key is measured on
        # its own, not queued behind the one before.
        for number in NUMBERS:
            b.clear("#number")
            b.run("digitwordPage.timings.length = digitwordPage.frames.length = 0;"
                  if number == NUMBERS[0] else "")
            for key in number:
                b.type("#number", key)
                time.sleep(0.08)
        b.wait("return digitwordPage.frames.length >= digitwordPage.timings.length", 10)
        keys = b.run("return digitwordPage.timings")
        frames = b.run("return digitwordPage.frames")
        # A short number typed while the worker is deep in a search that would take minutes
        # (the page's test's worker, whose search for 50 fives never ends; a trap puts it in
        # place): its last key to its lines, a fresh worker included.
        busy = []
        for i in range(BUSY):
            b.go(server.origin + "/index.html?list=en&busy=%d" % i)
            b.wait("return window.digitwordPage && digitwordPage.ready", 30)
            b.run(SLOW_WORKER, server.origin + "/", "5" * 50)
            b.run("digitwordPage.worker.postMessage({id: 0, op: 'words', text: 0xFFFFFFF0,"
                  " count: 1})")
            b.wait("return digitwordPage.restarts === 1 && digitwordPage.loaded === 'en'", 20)
            b.type("#number", "5" * 50)
            b.wait("return document.getElementById('status').textContent === 'Still working…'", 10)
            b.clear("#number")
            b.type("#number", BUSY_NUMBER)
            b.wait("return digitwordPage.settled()", 20)
            busy.append(b.run("return digitwordPage.timings[digitwordPage.timings.length - 1]"))
        # A list of one's own: Debian's German list itself, picked as a file and converted on
        # the page, to its first lines.
        own = []
        for i in range(3):
            b.go(server.origin + "/index.html?" + query + "&own=%d" % i)
            b.wait("return window.digitwordPage && digitwordPage.ready", 30)
            b.click("#list option[value='own']")
            b.call("POST", "/element/%s/value" % b.find("#own-file"), {"text": OWN_LIST})
            own.append(b.wait("return digitwordPage.loaded === 'own' &&"
                              " digitwordPage.ownMilliseconds", 60))
    finally:
        b.close()
        server.close()
    chromium = subprocess.run(["chromium", "--version"], capture_output=True, text=True).stdout
    chromium = chromium.strip().splitlines()[-1] if chromium.strip() else "chromium"
    lines = [
        "# The page's speed in the browser",
        "",
        "Measured by `bench/web_speed.py build/wasm/web` (headless %s, %s, %d cores shared with"
        " other work, load average %.0f at the end), inside the page with the Performance API." % (
            chromium, platform.machine(), os.cpu_count() or 0, os.getloadavg()[0]),
        "",
        "| what | figure | target |",
        "| --- | --- | --- |",
        "| first lines after the page opens (German list, number in the address; %d loads,"
        " the first with an empty cache) | %s | at most 1000 ms |" % (LOADS, describe(first)),
        "| a key's input event to its lines in the page (%d keys of %d German numbers,"
        " typed 80 ms apart) | %s |"
        " within 100 ms |" % (len(keys), len(NUMBERS), describe(keys)),
        "| a key's input event to the start of the next frame | %s | within 100 ms |"
        % describe(frames),
        "| the last key of %s to its lines, typed while the worker is held in a search that does"
        " not end (American list; %d loads) | %s | none |" % (BUSY_NUMBER, BUSY, describe(busy)),
        "| your own list: Debian's German list (%.1f MB) picked as a file, converted on the page,"
        " to its first lines | %s | none |" % (os.path.getsize(OWN_LIST) / 1e6, describe(own)),
        "",
        "The first figure is `performance.mark('digitword-first-results')` as the page sets it"
        " when it has drawn its first lines: time since navigation began, so it holds fetching"
        " the page, its module (WebAssembly) and the German dictionary, starting the module in"
        " the page's worker, loading the dictionary into the engine and the first search. The"
        " others are `performance.now()` less the input event's `timeStamp`, taken when the"
        " page has drawn the worker's answer for that key (`digitwordPage.timings`,"
        " `digitwordPage.frames`), so they hold the trip to the worker and back; the last is"
        " `digitwordPage.ownMilliseconds`, from the file's change event to its first lines"
        " (reading the file, converting it with digitword-dict's default choice, loading it into"
        " the engine, the search). The busy figure holds ending the busy worker, starting a fresh"
        " one from the module compiled once, putting the American list into it (its bytes"
        " fetched once) and the search. Keys sent back to back,"
        " with no pause, supersede one another: the worker answers them in turn and only the"
        " answer to the latest key is drawn, so those keys have no figure of their own.",
    ]
    text = "\n".join(lines) + "\n"
    if out:
        with open(out, "w") as f:
            f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
