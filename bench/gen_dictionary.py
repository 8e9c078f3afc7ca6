#!/usr/bin/env python3
"""Benchmark dictionaries from Debian's German word list (package wngerman).

Output invariants: one word per line, LF line ends, every line matches
[A-Za-z][A-Za-z"-]* (what the dictionary loader accepts); umlauts are the
base letter followed by a double-quote character (a" o" u" A" O" U"), sharp s
is "ss"; source lines that still break the rule (accents, apostrophes, blanks,
digits) are dropped. The sample is drawn with a seeded generator from the
valid words and written in source order, so the same seed and source give the
same bytes. Duplicates that the spelling rules create are kept (the loader
stores them twice, like any other dictionary would).

Default run writes both benchmark dictionaries to bench/data:
  dict_73113.txt       73,113 words
  dict_min3_73113.txt  73,113 words whose digit key has at least 3 digits
"""
import argparse
import os
import random
import re
import subprocess
import sys

DEFAULT_SOURCE = "/usr/share/dict/ngerman"
VALID = re.compile(r'[A-Za-z][A-Za-z"-]*\Z')
SPELLING = str.maketrans({
    "ä": 'a"', "ö": 'o"', "ü": 'u"',
    "Ä": 'A"', "Ö": 'O"', "Ü": 'U"',
    "ß": "ss",
})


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


def decode(raw):
    # The list ships as UTF-8 in current Debian, as ISO-8859-1 in older ones.
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("iso-8859-1")


def key_length(word):
    return sum(1 for c in word if c.isalpha())


def valid_words(source):
    with open(source, "rb") as f:
        text = decode(f.read())
    words = []
    for line in text.split("\n"):
        word = line.rstrip("\r").translate(SPELLING)
        if VALID.match(word):
            words.append(word)
    return words


def sample(words, count, seed):
    if count > len(words):
        sys.exit(f"gen_dictionary: only {len(words)} usable words, {count} asked")
    picked = sorted(random.Random(seed).sample(range(len(words)), count))
    return [words[i] for i in picked]


def write(path, words):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(w + "\n" for w in words).encode("ascii"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--source", default=DEFAULT_SOURCE, help="word list (UTF-8 or ISO-8859-1)")
    ap.add_argument("--count", type=int, default=73113, help="words per dictionary")
    ap.add_argument("--seed", type=int, default=73113)
    ap.add_argument("--min-key", type=int, default=0,
                    help="with --out: keep only words whose digit key has at least this many digits")
    ap.add_argument("--out", help="write one dictionary here instead of the two defaults")
    ap.add_argument("--data", default=os.path.join(here, "data"), help="directory of the defaults")
    args = ap.parse_args()

    ensure_source(args.source)
    words = valid_words(args.source)
    if args.out:
        pool = [w for w in words if key_length(w) >= args.min_key]
        write(args.out, sample(pool, args.count, args.seed))
        return
    write(os.path.join(args.data, f"dict_{args.count}.txt"), sample(words, args.count, args.seed))
    pool = [w for w in words if key_length(w) >= 3]
    write(os.path.join(args.data, f"dict_min3_{args.count}.txt"), sample(pool, args.count, args.seed))


if __name__ == "__main__":
    main()
