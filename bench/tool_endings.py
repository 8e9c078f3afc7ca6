#!/usr/bin/env python3
"""Ending trials of the two tools (digitword-best, digitword-dict) as digitword's were run.

Each trial starts a tool on a fixed input, ends it while its output flows and checks what the
output got: an exact prefix of the full output that ends at a line end. Kinds of trial:
  stalled  an ending signal (TERM, INT, HUP, USR1, in turn) while the reader takes nothing; the
           pipe is read only after the tool has ended
  slow     the same while the reader takes small pieces with pauses, at a random moment
  limit    a file-size limit (ulimit -f) of a random size on a regular file: the whole lines
           that fit, status 1 and "File too large"
Prints, per tool and kind, the trials and how many ended as promised. Exits 1 if any did not.

  bench/tool_endings.py --best BUILD/tools/best/digitword-best \\
                        --dict BUILD/tools/dict/digitword-dict [--trials 40] [--seed 1]
"""
import argparse
import os
import random
import resource
import signal
import subprocess
import sys
import tempfile
import time

SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGUSR1]


def best_input():
    # digitword's lines, one number each, of uneven length: every line passes the filter.
    return b"".join(b"%d: an so%s\r\n" % (100000 + i, b"o" * (i % 7)) for i in range(120000))


def dict_input():
    words = []
    for i in range(70000):
        w = bytearray(b"a" * (4 + i % 5))
        v, k = i, len(w)
        while k > 0 and v > 0:
            w[k - 1] = ord("a") + v % 26
            v //= 26
            k -= 1
        words.append(bytes(w) + b"\n")
    return b"".join(words)


def default_signals():
    for s in range(1, signal.NSIG):
        try:
            signal.signal(s, signal.SIG_DFL)
        except (OSError, ValueError):
            pass


def state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "gone"


def whole_prefix(got, full):
    return full.startswith(got) and (got == b"" or got.endswith(b"\n"))


def signal_trial(command, full, slow, sig, rng):
    p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL, preexec_fn=default_signals)
    got = bytearray()
    fd = p.stdout.fileno()
    if slow:
        deadline = time.monotonic() + rng.uniform(0.0, 0.3)
        sent = False
        while True:
            if not sent and time.monotonic() >= deadline:
                p.send_signal(sig)
                sent = True
            chunk = os.read(fd, rng.choice([1000, 4000, 7000]))
            if not chunk:
                break
            got += chunk
            time.sleep(0.001)
    else:
        # Stalled: the pipe fills and the tool waits in a write; the signal comes then.
        for _ in range(5000):
            if state(p.pid) in ("S", "gone"):
                break
            time.sleep(0.001)
        time.sleep(rng.uniform(0.0, 0.02))
        p.send_signal(sig)
        p.wait()
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            got += chunk
    p.wait()
    p.stdout.close()
    # A run that ended before the signal came is whole output with status 0.
    ended = p.returncode == -sig or (p.returncode == 0 and bytes(got) == full)
    return ended and whole_prefix(bytes(got), full)


def limit_trial(command, name, full, rng):
    limit = rng.randint(1000, len(full) - 1)
    with tempfile.TemporaryFile() as out:
        def prepare():
            default_signals()
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        p = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                           preexec_fn=prepare)
        out.seek(0)
        got = out.read()
    end = full.rfind(b"\n", 0, limit)
    want = full[:end + 1] if end >= 0 else b""
    message = ("%s: standard output: File too large\n" % name).encode()
    return p.returncode == 1 and got == want and p.stderr.startswith(message)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--best", required=True)
    ap.add_argument("--dict", required=True)
    ap.add_argument("--trials", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        tools = []
        for name, binary, args, data in (("digitword-best", a.best, [], best_input()),
                                         ("digitword-dict", a.dict, ["-q"], dict_input())):
            path = os.path.join(tmp, name + ".in")
            with open(path, "wb") as f:
                f.write(data)
            command = [binary] + args + [path]
            full = subprocess.run(command, stdout=subprocess.PIPE, check=True).stdout
            tools.append((name, command, full))
        print("%-15s %-8s %7s %22s" % ("tool", "kind", "trials", "whole-line prefixes"))
        for name, command, full in tools:
            for kind in ("stalled", "slow", "limit"):
                good = 0
                for i in range(a.trials):
                    sig = SIGNALS[i % len(SIGNALS)]
                    if kind == "limit":
                        ok = limit_trial(command, name, full, rng)
                    else:
                        ok = signal_trial(command, full, kind == "slow", sig, rng)
                    good += ok
                failed = failed or good != a.trials
                print("%-15s %-8s %7d %22d" % (name, kind, a.trials, good))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
