#!/usr/bin/env python3
"""How useful digitword-dict's dictionaries are for real phone numbers.

For each Debian word list and each setting, converts the list with digitword-dict, runs
digitword on 100 realistic numbers of the list's country (bench/dict_phones.py: German lists
with German numbers, American English with North American ones, and so on) and prints one
Markdown row: words kept, numbers that got at least one line (of 100), lines per number (median
and 95th percentile, over all 100), the pieces of each encoded number's best line (median;
best = fewest lone digits, then fewest pieces, a piece being a word or a lone digit) and the
bytes printed. The output of one run is read as a stream and never kept; it is cut off after
200 MiB (the row then says so), so no setting can fill the disk.

  bench/dict_usefulness.py --dict build/release/tools/dict/digitword-dict \\
      --digitword build/release/app/digitword [--setting 'LABEL=OPTIONS']... [--lists a,b]

Without --setting it compares the old default (1.1.0's: an even sample, -m 2, every capital;
run as --sample -m 2 --capitals all) with the new default (no options).
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dict_phones  # noqa: E402

LISTS = {"ngerman": "de", "swiss": "ch", "american-english": "us", "british-english": "gb",
         "french": "fr", "spanish": "es", "italian": "it"}
CAP = 200 << 20
DEFAULT_SETTINGS = ["old default=--sample -m 2 --capitals all", "new default="]


def percentile(values, p):
    """The nearest-rank percentile."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * p // 100))
    return ordered[int(rank) - 1]


def run_numbers(digitword, dictionary, phones_path):
    """Lines per number and the best line's (lone digits, pieces) per number, read as a stream."""
    lines, best = {}, {}
    read = 0
    cut = False
    with subprocess.Popen([digitword, dictionary, phones_path], stdout=subprocess.PIPE) as p:
        for raw in p.stdout:
            read += len(raw)
            if read > CAP:
                cut = True
                p.kill()
                break
            number, sep, rest = raw.rstrip(b"\r\n").partition(b": ")
            if not sep:
                continue
            pieces = rest.split(b" ")
            digits = sum(1 for x in pieces if len(x) == 1 and x.isdigit())
            lines[number] = lines.get(number, 0) + 1
            score = (digits, len(pieces))
            if number not in best or score < best[number]:
                best[number] = score
    return lines, best, min(read, CAP), cut


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dict", required=True)
    ap.add_argument("--digitword", required=True)
    ap.add_argument("--setting", action="append", help="LABEL=OPTIONS of digitword-dict")
    ap.add_argument("--lists", default=",".join(LISTS), help="word lists, comma-separated")
    ap.add_argument("--count", type=int, default=100, help="numbers per country")
    ap.add_argument("--words", default="/usr/share/dict")
    args = ap.parse_args()

    settings = [s.partition("=")[::2] for s in (args.setting or DEFAULT_SETTINGS)]
    print(f"| list | setting | kept | numbers encoded (of {args.count}) | lines per number: median"
          " | 95th percentile | pieces of the best line (median) | bytes printed |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "d.txt")
        for name in filter(None, args.lists.split(",")):
            path = os.path.join(args.words, name)
            if not os.path.exists(path):
                print(f"dict_usefulness: {path} is not installed", file=sys.stderr)
                continue
            numbers = dict_phones.numbers(LISTS[name], args.count)
            phones = os.path.join(tmp, "phones.txt")
            with open(phones, "w", encoding="ascii", newline="\n") as f:
                f.write("".join(n + "\n" for n in numbers))
            for label, options in settings:
                subprocess.run([args.dict, "-q", *shlex.split(options), "-o", out, path],
                               check=True)
                with open(out, "rb") as f:
                    kept = sum(1 for _ in f)
                lines, best, size, cut = run_numbers(args.digitword, out, phones)
                counts = [lines.get(n.encode(), 0) for n in numbers]
                pieces = [best[n.encode()][1] for n in numbers if n.encode() in best]
                median_pieces = f"{statistics.median(pieces):g}" if pieces else "-"
                printed = f">{CAP} (cut)" if cut else str(size)
                print(f"| {name} | {label} | {kept} | {len(best)} | {statistics.median(counts):g} |"
                      f" {percentile(counts, 95)} | {median_pieces} | {printed} |", flush=True)


if __name__ == "__main__":
    main()
