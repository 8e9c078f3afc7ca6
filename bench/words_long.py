#!/usr/bin/env python3
"""digitword-words on long numbers: --whole up to 50 digits, the default mode at its 18 worded
digits and just over, with Debian's German and American lists.

Seeded numbers of three kinds: "wordy" (the digits of the list's own words in a row, the numbers
with the most lines), "random" (random digits, as phone numbers are) and "worst" (the one to three
digits that, repeated, give an 18-digit number the most lines of all such). Each number is one run
of the program (its dictionary cached), timed on its own; a table gives the median and the largest
time of each set, and the count of digitword's lines that the mode used to go through: for
--whole those of the number, for the default mode those of every cut's worded part (counted, not
printed: the count over the ways to go on from each place). The pipeline
(`digitword-best --phones | digitword DICT | digitword-best -n 5`) is timed on the first three
numbers of the shorter sets, with a cut-off.

With --before WORDS (a digitword-words built before the bounded walk), the first three numbers of
each set are timed with it too (the same cut-off).

  bench/words_long.py [--build build/test/release] [--count 20] [--cutoff 30] [--before WORDS]
                      [--out FILE]
"""
import argparse
import os
import random
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

LISTS = [("German", "ngerman"), ("American", "american-english")]
CODES = {c: d for d, cs in {"0": "e", "1": "jnq", "2": "rwx", "3": "dsy", "4": "ft", "5": "am",
                            "6": "civ", "7": "bku", "8": "lop", "9": "ghz"}.items() for c in cs}


def key_of(word):
    return "".join(CODES.get(c, "") for c in word.lower())


def line_count(keys, longest, digits):
    """digitword's lines for the digits: words where one begins, else the digit, then words."""
    n = len(digits)
    after_word, words_only = [0] * (n + 1), [0] * (n + 2)
    after_word[n] = 1
    for p in range(n - 1, -1, -1):
        total, begins = 0, False
        for length in range(1, min(longest, n - p) + 1):
            c = keys.get(digits[p:p + length], 0)
            if c:
                begins = True
                total += c * after_word[p + length]
        words_only[p] = total
        after_word[p] = total if begins else (1 if p == n - 1 else words_only[p + 1])
    return after_word[0]


def cut_lines(keys, longest, digits, least=4, most=18, trailing=2):
    """The lines the default mode has the engine go through: those of every cut's worded part."""
    n, total, lead = len(digits), 0, 0
    while lead == 0 or lead + least <= n:
        for trail in range(trailing + 1):
            if trail > 0 and lead + trail + least > n:
                break
            if n - lead - trail <= most:
                total += line_count(keys, longest, digits[lead:n - trail])
        if n < least:
            break
        lead += 1
    return total


def timed(command, cutoff):
    start = time.perf_counter()
    try:
        subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=cutoff, check=True)
    except subprocess.TimeoutExpired:
        return None
    return time.perf_counter() - start


def ms(seconds):
    return "—" if seconds is None else (f"{seconds * 1000:.0f} ms" if seconds < 10 else
                                         f"{seconds:.0f} s")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build/test/release")
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--cutoff", type=float, default=30)
    ap.add_argument("--before")
    ap.add_argument("--out")
    args = ap.parse_args()
    b = os.path.abspath(args.build)
    words, dictc = f"{b}/tools/words/digitword-words", f"{b}/tools/dict/digitword-dict"
    best, digitword = f"{b}/tools/best/digitword-best", f"{b}/app/digitword"
    q = shlex.quote
    rows = ["| list | mode | numbers | digits | lines gone through before (median; most) | "
            "digitword-words (median; slowest) | before (slowest) | pipeline (slowest) |",
            "|---|---|---|---|---|---|---|---|"]
    with tempfile.TemporaryDirectory() as tmp:
        os.environ["XDG_CACHE_HOME"] = os.path.join(tmp, "cache")
        for name, listname in LISTS:
            lst = f"/usr/share/dict/{listname}"
            dct = os.path.join(tmp, listname + ".dict")
            with open(dct, "wb") as f:
                f.write(subprocess.run([dictc, "-q", lst], capture_output=True, check=True).stdout)
            keys = {}
            for w in open(dct, encoding="ascii"):
                k = key_of(w.strip())
                keys[k] = keys.get(k, 0) + 1
            longest = max(len(k) for k in keys)
            key_list = [k for k in keys if 2 <= len(k) <= 8]
            subprocess.run([words, "-d", lst, "1"], capture_output=True)  # the cache made
            rng = random.Random(f"{listname} 1")

            def wordy(length):
                s = ""
                while len(s) < length:
                    s += rng.choice(key_list)
                return s[:length]

            def scatter(length):
                return "".join(rng.choice("0123456789") for _ in range(length))

            worst = max((str(x).zfill(w) for w in (1, 2, 3) for x in range(10 ** w)),
                        key=lambda r: line_count(keys, longest, (r * 18)[:18]))
            sets = []
            for mode, lengths, pipe in (("--whole", (18, 24, 30, 40, 50), (18, 24, 30)),
                                        ("default", (18, 19, 20, 24), ())):
                for length in lengths:
                    sets.append((mode, "wordy", length, [wordy(length) for _ in range(args.count)],
                                 length in pipe))
                    sets.append((mode, "random", length,
                                 [scatter(length) for _ in range(args.count)], length in pipe))
                sets.append((mode, f"worst ({worst}…)", 18, [(worst * 18)[:18]], mode == "--whole"))
                sets.append((mode, f"worst ({worst}…)", 22, [(worst * 22)[:22]], False))
            for mode, kind, length, numbers, pipe in sets:
                option = "--whole " if mode == "--whole" else ""
                times = [timed(f"{q(words)} {option}-n 5 -d {q(lst)} {n}", args.cutoff)
                         for n in numbers]
                counts = [line_count(keys, longest, n) if mode == "--whole" else
                          cut_lines(keys, longest, n) for n in numbers]
                slowest_pipe = "—"
                if pipe:
                    pipes = [timed(f"echo {n} | {q(best)} --phones -q | {q(digitword)} {q(dct)} "
                                   f"/dev/stdin | {q(best)} -n 5", args.cutoff)
                             for n in numbers[:3]]
                    slowest_pipe = (f"over {args.cutoff:.0f} s ({pipes.count(None)} of "
                                    f"{len(pipes)})" if None in pipes else ms(max(pipes)))
                slowest_before = "—"
                if args.before:
                    before = [timed(f"{q(args.before)} {option}-n 5 -d {q(lst)} {n}", args.cutoff)
                              for n in numbers[:3]]
                    slowest_before = (f"over {args.cutoff:.0f} s ({before.count(None)} of "
                                      f"{len(before)})" if None in before else ms(max(before)))
                done = [t for t in times if t is not None]
                took = (f"{ms(statistics.median(done))}; {ms(max(done))}" if len(done) == len(times)
                        else f"over {args.cutoff:.0f} s ({len(times) - len(done)} of {len(times)})")
                rows.append(f"| {name} | {mode} | {kind}, {len(numbers)} | {length} | "
                            f"{statistics.median(counts):,.0f}; {max(counts):,} | {took} | "
                            f"{slowest_before} | {slowest_pipe} |")
                print(rows[-1], file=sys.stderr)
    text = "\n".join(rows) + "\n"
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
