#!/usr/bin/env python3
"""Seeded dictionaries and phone files for the heavier bench/compare workloads.

Every file is one entry per line with LF line ends and only what the program
accepts (words [A-Za-z][A-Za-z"-]*, at most 75,000 of them; numbers of digits,
"/" and "-", at most 50 characters, at least one digit). The same seed gives
the same bytes. Files that read the German sample (dict_73113.txt, made by
gen_dictionary.py) are made after it.

Written to bench/data (default run, all of them):
  phones_heavy.txt          German numbers with many encodings each (tens of MB out)
  phones_short_20000.txt    20,000 numbers of 5 to 15 digits
  dict_555_75000.txt        75,000 distinct words, every one of key 555
  phones_555.txt            numbers whose digits are 555 (about 100 MB out)
  dict_letters.txt          the 26 one-letter words a..z
  phones_15digits.txt       numbers of 15 digits (about 100 MB out on dict_letters)
  dict_prefix40_75000.txt   74,999 words whose keys share a 40-digit prefix, plus e
  phones_prefix40.txt       numbers that run along that prefix, matching or not
  dict_j.txt, dict_e.txt    j jj / e ee eee eeee
  dict_554.txt              the German sample plus every word of the list whose
                            key is a piece of 554554... (Amt, am, AT, Fa, ...)
  phones_short_1000000.txt  1,000,000 numbers of 5 to 20 digits
  dict_chain50.txt          e, ee, ... up to 50 e: one chain of keys 0, 00, ...
  phones_chain_deadend.txt  numbers of 48 zeros, then 11 (no encoding)
  phones_chain_print.txt    numbers of 14 to 16 zeros (thousands of lines each)
  dict_long300_N.txt        N words (18,750, 37,500, 75,000) whose 300-digit keys
                            share one 280-digit prefix
  deadend_ones_L.txt        one line: ones, then 22 (L characters)
  deadend_zeros_L.txt       one line: zeros, then 22
  deadend_554_L.txt         one line: 554 repeated, then 22
for the L of DEADEND_LENGTHS. No complete encoding exists for the dead-end lines,
but a search without memory of dead ends tries exponentially many ways.

The realistic rows, a user's own dictionaries and numbers:
  dict_de_default.txt       digitword-dict's default dictionary of Debian's German list
  dict_us_default.txt       the same of the American list
  phones_local_1000000.txt  1,000,000 local numbers of 5 to 8 digits, digits only
  phones_nanp_100000.txt    100,000 North American numbers NXX-XXXX (N 2 to 9)
The two dictionaries are the converter's output as it stands: --tool names the
digitword-dict that makes them (default: the release build's, built when missing).

--only NAME,... writes just those files (and what they are made from, when it is
missing); nothing else in the folder is touched.
"""
import argparse
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_dictionary  # noqa: E402  (word list reading and spelling)

CODES = "57630499617851881234762239"
LETTERS_OF = {d: [chr(ord("a") + i) for i, c in enumerate(CODES) if c == d] for d in "0123456789"}
# Line lengths of each dead-end family: from where the plain search takes milliseconds
# to the longest line, in steps of one 554.
DEADEND_LENGTHS = {
    "ones": tuple(range(26, 51, 3)),
    "zeros": tuple(range(20, 51, 3)),
    "554": tuple(range(14, 51, 3)),
}
GERMAN = "dict_73113.txt"
# Debian's word lists (path, package) that the default dictionaries and the converter rows read.
WORD_LISTS = {
    "ngerman": "wngerman",
    "american-english": "wamerican",
    "british-english": "wbritish",
    "swiss": "wswiss",
    "french": "wfrench",
    "spanish": "wspanish",
    "italian": "witalian",
    "dutch": "wdutch",
}


def key(word):
    return "".join(CODES[ord(c.lower()) - ord("a")] for c in word if c.isalpha())


def write_lines(path, lines):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(line + "\n" for line in lines).encode("ascii"))


def read_words(path):
    with open(path, "rb") as f:
        return f.read().decode("ascii").split("\n")[:-1]


def dress(rng, digits):
    """Writes a digit string as people do: now and then a "/" or "-" between digits."""
    out = []
    for i, d in enumerate(digits):
        if 0 < i and rng.randrange(8) == 0 and len(out) + len(digits) - i < 50:
            out.append(rng.choice("/-"))
        out.append(d)
    return "".join(out)


class Counter:
    """Number of output lines and bytes that one phone line gives on a dictionary."""

    def __init__(self, words):
        self.count = {}
        self.width = {}  # total length of the words of a key
        for w in words:
            k = key(w)
            self.count[k] = self.count.get(k, 0) + 1
            self.width[k] = self.width.get(k, 0) + len(w)
        self.lengths = sorted({len(k) for k in self.count})

    def lines(self, line):
        """(output lines, output bytes) of one phone line."""
        digits = "".join(c for c in line if c.isdigit())
        n = len(digits)
        memo = {}

        def matches(p):
            return [digits[p:p + m] for m in self.lengths
                    if p + m <= n and digits[p:p + m] in self.count]

        def from_pos(p):
            # (encodings, total text bytes of their tails) of a search from p
            if p in memo:
                return memo[p]
            total, size = 0, 0
            for k in matches(p):
                c, w = self.count[k], self.width[k]
                q = p + len(k)
                if q == n:
                    tc, ts = 1, 0
                elif matches(q):
                    tc, ts = from_pos(q)
                    ts += tc  # the space before the tail
                elif q == n - 1:
                    tc, ts = 1, 2
                else:
                    tc, ts = from_pos(q + 1)
                    ts += 3 * tc  # " d " before the tail
                total += c * tc
                size += w * tc + c * ts
            memo[p] = (total, size)
            return memo[p]

        count, size = from_pos(0)
        if not matches(0):
            if n == 1:
                count, size = 1, 1
            else:
                tc, ts = from_pos(1)
                count, size = tc, ts + 2 * tc
        return count, size + count * (len(line) + 4)


def heavy_numbers(words, seed, target_bytes):
    """Numbers built from short German keys, kept when they give 200..50,000 lines."""
    rng = random.Random(seed)
    counter = Counter(words)
    short = sorted({key(w) for w in words if 2 <= len(key(w)) <= 5})
    lines, total = [], 0
    while total < target_bytes:
        digits = ""
        while len(digits) < rng.randint(20, 44):
            digits += rng.choice(short)
        digits = digits[:44]
        line = dress(rng, digits)
        count, size = counter.lines(line)
        if 200 <= count <= 50_000:
            lines.append(line)
            total += size
    return lines


def short_numbers(count, seed, longest=15):
    rng = random.Random(seed)
    return [dress(rng, "".join(rng.choice("0123456789") for _ in range(rng.randint(5, longest))))
            for _ in range(count)]


def long_keys(count, seed, length=300, shared=280):
    """count words whose keys are one shared prefix and distinct tails, in random order."""
    rng = random.Random(seed)
    prefix = "".join(rng.choice("0123456789") for _ in range(shared))
    tails = set()
    while len(tails) < count:
        tails.add("".join(rng.choice("0123456789") for _ in range(length - shared)))
    tails = sorted(tails)
    rng.shuffle(tails)
    return [spell(rng, prefix + t) for t in tails]


def words_555(count, seed):
    """Distinct words of the letters a, m (either case), with "-" or '"' after any letter."""
    rng = random.Random(seed)
    seen, out = set(), []
    while len(out) < count:
        word = ""
        for _ in range(3):
            word += rng.choice("amAM") + "".join(rng.choice('-"') for _ in range(rng.randrange(4)))
        if word not in seen:
            seen.add(word)
            out.append(word)
    return out


def phones_555(words, target_bytes):
    # Every line with digits 555 prints every word once; the spellings vary.
    per_word = sum(len(w) for w in words) / len(words)
    forms = ["555", "5-55", "55/5", "5/5/5", "555-", "/555"]
    lines, total = [], 0.0
    while total < target_bytes:
        line = forms[len(lines) % len(forms)]
        lines.append(line)
        total += len(words) * (len(line) + 4 + per_word)
    return lines


def phones_15(seed, target_bytes):
    words = [chr(c) for c in range(ord("a"), ord("z") + 1)]
    counter = Counter(words)
    rng = random.Random(seed)
    lines, total = [], 0
    while total < target_bytes:
        line = "".join(rng.choice("0123456789") for _ in range(15))
        count, size = counter.lines(line)
        if count <= 400_000:
            lines.append(line)
            total += size
    return lines


def spell(rng, digits):
    return "".join(rng.choice(LETTERS_OF[d]) for d in digits)


def prefix40(count, seed):
    """count - 1 words: a shared 40-digit prefix and a distinct 5-digit tail; then e."""
    rng = random.Random(seed)
    prefix = "".join(rng.choice("123456789") for _ in range(40))
    tails = sorted(rng.sample(range(100_000), count - 1))
    words = [spell(rng, prefix + f"{t:05d}") for t in tails]
    words.append("e")
    return prefix, tails, words


def phones_prefix40(prefix, tails, count, seed):
    """Numbers along the prefix: whole keys with zeros after them, keys that miss
    near the end, and numbers that leave the prefix early."""
    rng = random.Random(seed)
    lines = []
    for i in range(count):
        kind = i % 4
        if kind == 0:  # a key, then zeros: word and e e e
            digits = prefix + f"{rng.choice(tails):05d}" + "0" * rng.randint(0, 5)
        elif kind == 1:  # a tail that no key has
            digits = prefix + "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 10)))
        elif kind == 2:  # the prefix cut short, then one other digit
            cut = rng.randint(30, 39)
            other = rng.choice([d for d in "0123456789" if d != prefix[cut]])
            digits = prefix[:cut] + other + "0" * rng.randint(0, 9)
        else:  # zeros in front of the prefix: e e ... then the keys
            digits = "0" * rng.randint(1, 5) + prefix + f"{rng.choice(tails):05d}"
        lines.append(digits[:50])
    return lines


def words_554(german, source):
    """The German sample plus the list's words whose key is a piece of 554554..."""
    pattern = "554" * 4
    have = set(german)
    extra = [w for w in gen_dictionary.valid_words(source) if key(w) in pattern and w not in have]
    return german + extra


def ensure_word_list(name):
    """/usr/share/dict/NAME, its Debian package installed when it is missing."""
    path = os.path.join("/usr/share/dict", name)
    if os.path.exists(path):
        return path
    package = WORD_LISTS[name]
    print(f"gen_workloads: installing {package}", file=sys.stderr)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    install = sudo + ["apt-get", "install", "-y", "-q", package]
    if subprocess.call(install) != 0:
        subprocess.call(sudo + ["apt-get", "update", "-q"])
        subprocess.check_call(install)
    if not os.path.exists(path):
        sys.exit(f"gen_workloads: {path} still missing after installing {package}")
    return path


def default_dictionary(tool, name):
    """digitword-dict's default choice of a Debian list, as a user makes it."""
    return gen_dictionary.convert(gen_dictionary.ensure_tool(tool), [], source=ensure_word_list(name))


def local_numbers(count, seed):
    """Numbers as dialled within a town: 5 to 8 digits, nothing else."""
    rng = random.Random(seed)
    return ["".join(rng.choice("0123456789") for _ in range(rng.randint(5, 8))) for _ in range(count)]


def nanp_numbers(count, seed):
    """North American numbers without the area code: NXX-XXXX, N from 2 to 9."""
    rng = random.Random(seed)
    return [rng.choice("23456789") + "".join(rng.choice("0123456789") for _ in range(2)) + "-" +
            "".join(rng.choice("0123456789") for _ in range(4)) for _ in range(count)]


def deadends():
    files = {}
    for length in DEADEND_LENGTHS["ones"]:
        files[f"deadend_ones_{length}.txt"] = ["1" * (length - 2) + "22"]
    for length in DEADEND_LENGTHS["zeros"]:
        files[f"deadend_zeros_{length}.txt"] = ["0" * (length - 2) + "22"]
    for length in DEADEND_LENGTHS["554"]:
        files[f"deadend_554_{length}.txt"] = ["554" * ((length - 2) // 3) + "22"]
    return files


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--data", default=os.path.join(here, "data"), help="output directory")
    ap.add_argument("--source", default=gen_dictionary.DEFAULT_SOURCE,
                    help="German word list for dict_554.txt")
    ap.add_argument("--tool", default=gen_dictionary.DEFAULT_TOOL,
                    help="digitword-dict for the default dictionaries (default: the release build's)")
    ap.add_argument("--only", help="comma-separated file names: write only these")
    args = ap.parse_args()
    data = args.data
    made = {}

    def once(name, make):
        if name not in made:
            made[name] = make()
        return made[name]

    def german():
        def load():
            path = os.path.join(data, GERMAN)
            if not os.path.exists(path):
                subprocess.check_call([sys.executable, os.path.join(here, "gen_dictionary.py"),
                                       "--data", data])
            return read_words(path)
        return once("german", load)

    def w555():
        return once("w555", lambda: words_555(75_000, 555))

    def p40():
        return once("p40", lambda: prefix40(75_000, 40))

    def german_554():
        gen_dictionary.ensure_source(args.source)
        return words_554(german(), args.source)

    rng_chain = random.Random(1416)
    chain_print = ["0" * rng_chain.randint(14, 16) for _ in range(200)]
    jobs = [
        ("phones_heavy.txt", lambda: heavy_numbers(german(), 4711, 40_000_000)),
        ("phones_short_20000.txt", lambda: short_numbers(20_000, 20_000)),
        ("dict_555_75000.txt", w555),
        ("phones_555.txt", lambda: phones_555(w555(), 100_000_000)),
        ("dict_letters.txt", lambda: [chr(c) for c in range(ord("a"), ord("z") + 1)]),
        ("phones_15digits.txt", lambda: phones_15(15, 100_000_000)),
        ("dict_prefix40_75000.txt", lambda: p40()[2]),
        ("phones_prefix40.txt", lambda: phones_prefix40(p40()[0], p40()[1], 10_000, 41)),
        ("dict_j.txt", lambda: ["j", "jj"]),
        ("dict_e.txt", lambda: ["e", "ee", "eee", "eeee"]),
        ("dict_554.txt", german_554),
        ("phones_short_1000000.txt", lambda: short_numbers(1_000_000, 1_000_000, longest=20)),
        ("dict_chain50.txt", lambda: ["e" * n for n in range(1, 51)]),
        ("phones_chain_deadend.txt", lambda: ["0" * 48 + "11"] * 2_000),
        ("phones_chain_print.txt", lambda: chain_print),
    ]
    for n in (18_750, 37_500, 75_000):
        jobs.append((f"dict_long300_{n}.txt", lambda n=n: long_keys(n, n)))
    for name, lines in deadends().items():
        jobs.append((name, lambda lines=lines: lines))
    jobs += [
        ("dict_de_default.txt", lambda: default_dictionary(args.tool, "ngerman")),
        ("dict_us_default.txt", lambda: default_dictionary(args.tool, "american-english")),
        ("phones_local_1000000.txt", lambda: local_numbers(1_000_000, 5)),
        ("phones_nanp_100000.txt", lambda: nanp_numbers(100_000, 100_000)),
    ]

    wanted = None
    if args.only:
        wanted = {name.strip() for name in args.only.split(",") if name.strip()}
        unknown = wanted - {name for name, _ in jobs}
        if unknown:
            sys.exit(f"gen_workloads: no such file: {', '.join(sorted(unknown))}")
    for name, make in jobs:
        if wanted is None or name in wanted:
            write_lines(os.path.join(data, name), make())


if __name__ == "__main__":
    main()
