#!/usr/bin/env python3
"""How digitword-dict's defaults do on Debian's word lists.

For each list (packages wngerman wamerican wbritish wfrench wspanish witalian wswiss) and each
setting, converts the list with digitword-dict, runs digitword on the 20 realistic numbers of
phones_realistic.txt and prints one Markdown row: words read, kept, dropped by reason, lines
printed and how many numbers got at least one encoding; "a-z" is how many of the 26 letters
begin a kept word (in either case) and "lower" how many kept words begin in lower case, which
shows whether the dictionary spans the list or only its front.

  bench/dict_defaults.py --dict build/release/tools/dict/digitword-dict \\
      --digitword build/release/app/digitword [--old OLD_DICT] [--min 1,2,3,4]

--old adds rows for another digitword-dict (an older build) with its own defaults. --min adds
rows for the given minimum lengths. The lines printed are counted, not kept.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

LISTS = ["ngerman", "swiss", "american-english", "british-english", "french", "spanish", "italian"]


def summary(err):
    first = err.splitlines()[0]
    m = re.match(r"digitword-dict: read (\d+), wrote (\d+)", first)
    reasons = {}
    for line in err.splitlines()[1:]:
        name, _, count = line.strip().rpartition(": ")
        reasons[name] = int(count)
    return int(m.group(1)), int(m.group(2)), reasons


def encode(digitword, dictionary, phones, limit):
    lines, numbers = 0, set()
    with subprocess.Popen([digitword, dictionary, phones], stdout=subprocess.PIPE) as p:
        for raw in p.stdout:
            lines += 1
            numbers.add(raw.split(b":", 1)[0])
            if lines >= limit:
                p.kill()
                return f">{limit}", len(numbers)
    return str(lines), len(numbers)


def short(reason):
    words = {"does not begin with a letter": "not a letter first", "holds a digit": "digit",
             "holds a blank or control character": "blank", "holds punctuation or a symbol": "symbol",
             "holds a letter with no ASCII form": "no ASCII", "duplicate": "duplicate"}
    if reason.startswith("fewer than"):
        return "short"
    if reason.startswith(("over the word limit", "after the first", "not in the even sample",
                          "not among the")):
        return "limit"
    return words.get(reason, reason)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dict", required=True)
    ap.add_argument("--digitword", required=True)
    ap.add_argument("--old", help="an older digitword-dict, run with its defaults")
    ap.add_argument("--min", default="", help="minimum lengths to add rows for, e.g. 1,2,4")
    ap.add_argument("--phones", default=os.path.join(here, "phones_realistic.txt"))
    ap.add_argument("--lines", type=int, default=10_000_000, help="stop counting past this")
    ap.add_argument("--words", default="/usr/share/dict")
    args = ap.parse_args()

    settings = []
    if args.old:
        settings.append(("old defaults", args.old, []))
    settings.append(("new defaults", args.dict, []))
    for m in filter(None, args.min.split(",")):
        settings.append((f"-m {m}", args.dict, ["-m", m]))
    print("| list | setting | read | kept | a-z | lower | dropped: limit | short | symbol | other"
          " | lines printed | numbers encoded (of 20) |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "d.txt")
        for name in LISTS:
            path = os.path.join(args.words, name)
            if not os.path.exists(path):
                print(f"dict_defaults: {path} is not installed", file=sys.stderr)
                continue
            for label, program, extra in settings:
                r = subprocess.run([program, *extra, "-o", out, path], capture_output=True,
                                   text=True, check=True)
                read, kept, reasons = summary(r.stderr)
                by = {}
                for reason, count in reasons.items():
                    by[short(reason)] = by.get(short(reason), 0) + count
                other = sum(v for k, v in by.items() if k not in ("limit", "short", "symbol"))
                with open(out, "rb") as f:
                    words = f.read().split()
                firsts = len({w[:1].lower() for w in words})
                lower = sum(1 for w in words if w[:1].islower())
                lines, numbers = encode(args.digitword, out, args.phones, args.lines)
                print(f"| {name} | {label} | {read} | {kept} | {firsts} | {lower} | "
                      f"{by.get('limit', 0)} | "
                      f"{by.get('short', 0)} | {by.get('symbol', 0)} | {other} | {lines} | "
                      f"{numbers} |", flush=True)


if __name__ == "__main__":
    main()
