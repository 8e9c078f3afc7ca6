#!/usr/bin/env python3
"""Benchmark dictionaries from Debian's German word list (package wngerman).

The conversion and the sample are digitword-dict's own (one converter for
users and benchmarks): each dictionary is digitword-dict's even sample of
--count words, in source order, with --seed. What this script adds is what
the converter does not do: installing the word list when it is missing,
the file names and folder the benchmarks expect, the second dictionary of
words whose digit key has at least three digits (digitword-dict's
--min-length counts letters, and a word's key has one digit per letter), and
valid_words() for gen_workloads.py (every word the converter keeps, in
order, with no sample and no minimum length).

Default run writes both benchmark dictionaries to bench/data:
  dict_73113.txt       73,113 words
  dict_min3_73113.txt  73,113 words whose digit key has at least 3 digits
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SOURCE = "/usr/share/dict/ngerman"
DEFAULT_TOOL = os.path.join(HERE, "..", "build", "release", "tools", "dict", "digitword-dict")
MAX_WORDS = 75000  # digitword-dict's (and the dictionary's) limit


def ensure_source(path):
    if os.path.exists(path):
        return
    if path != DEFAULT_SOURCE:
        sys.exit(f"gen_dictionary: word list {path} not found")
    print("gen_dictionary: installing wngerman", file=sys.stderr)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    install = sudo + ["apt-get", "install", "-y", "-q", "wngerman"]
    if subprocess.call(install) != 0:
        subprocess.call(sudo + ["apt-get", "update", "-q"])
        subprocess.check_call(install)
    if not os.path.exists(path):
        sys.exit(f"gen_dictionary: {path} still missing after installing wngerman")


def ensure_tool(tool):
    if os.access(tool, os.X_OK):
        return tool
    if os.path.abspath(tool) != os.path.abspath(DEFAULT_TOOL):
        sys.exit(f"gen_dictionary: {tool} is not an executable")
    root = os.path.join(HERE, "..")
    print("gen_dictionary: building digitword-dict (release preset)", file=sys.stderr)
    subprocess.check_call(["cmake", "--preset", "release"], cwd=root, stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", "--preset", "release", "--target", "digitword-dict"],
                          cwd=root, stdout=subprocess.DEVNULL)
    return tool


def convert(tool, options, source=None, text=None):
    """digitword-dict's output lines for the source file (or the text on its standard input)."""
    args = [tool, "-q", *options, source or "-"]
    r = subprocess.run(args, input=text, stdout=subprocess.PIPE, check=True)
    return r.stdout.decode("ascii").splitlines()


def valid_words(source, tool=DEFAULT_TOOL):
    """Every word of the list that digitword-dict keeps, in source order, none dropped for the
    word limit or length: the list goes through in pieces below the limit."""
    tool = ensure_tool(tool)
    with open(source, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    words = []
    for at in range(0, len(lines), MAX_WORDS):
        piece = b"".join(lines[at:at + MAX_WORDS])
        words += convert(tool, ["--first", "-m", "1", "--capitals=all"], text=piece)
    return words


def dictionary(tool, source, count, seed, min_key):
    return convert(tool, ["-s", "--capitals=all", "-n", str(count), "--seed", str(seed), "-m",
                          str(max(min_key, 1))], source=source)


def write(path, words):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(w + "\n" for w in words).encode("ascii"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--source", default=DEFAULT_SOURCE, help="word list (UTF-8 or ISO-8859-1)")
    ap.add_argument("--count", type=int, default=73113, help="words per dictionary")
    ap.add_argument("--seed", type=int, default=73113)
    ap.add_argument("--min-key", type=int, default=0,
                    help="with --out: keep only words whose digit key has at least this many digits")
    ap.add_argument("--out", help="write one dictionary here instead of the two defaults")
    ap.add_argument("--data", default=os.path.join(HERE, "data"), help="directory of the defaults")
    ap.add_argument("--tool", default=DEFAULT_TOOL,
                    help="digitword-dict (default: build/release/tools/dict/digitword-dict, "
                         "built when missing)")
    args = ap.parse_args()

    ensure_source(args.source)
    tool = ensure_tool(args.tool)
    if args.out:
        write(args.out, dictionary(tool, args.source, args.count, args.seed, args.min_key))
        return
    write(os.path.join(args.data, f"dict_{args.count}.txt"),
          dictionary(tool, args.source, args.count, args.seed, 0))
    write(os.path.join(args.data, f"dict_min3_{args.count}.txt"),
          dictionary(tool, args.source, args.count, args.seed, 3))


if __name__ == "__main__":
    main()
