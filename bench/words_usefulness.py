#!/usr/bin/env python3
"""How often a person finds a usable line among the three best: digitword-best vs digitword-words.

For each of Debian's word lists, 30 numbers of its country (bench/words_numbers.py, written the
national way) go through today's pipeline, `digitword-best --phones | digitword DICT |
digitword-best -n 3` with DICT made by `digitword-dict LIST`, and through
`digitword-words -d LIST -n 3`. A line is usable when it holds a word of at least 4 letters and
at most one short piece: a lone digit, or a word of 1 or 2 letters that is not a common word of
the language (the lists below). Digits at the start or the end of a line are a block kept as it
stands, no piece (in both outputs alike). The table counts the numbers with a usable line among
their three best lines.

  bench/words_usefulness.py [--build build/release] [--count 30] [--out FILE]
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import words_numbers  # noqa: E402

COMMON = {
    "en": "a i am an as at be by do go he hi if in is it me my no of oh ok on or so to up us we",
    "de": "ab am an da du eh er es im in ja ob so um wo zu",
    "fr": "a y au ce de du en et il je la le ma me ne ni on ou sa se si ta te tu un va vu",
    "nl": "af al de en er ik in is je ja na nu of om op te u zo ze we",
    "es": "a y o e u al de el en es ha la lo me mi ni no se si su te tu un va ya yo",
    "it": "a e o i ad al ce ci da di ed ha il in io la le lo ma mi ne no se si su te ti tu un va",
}

LISTS = [  # name, list, country, language
    ("German", "ngerman", "de", "de"),
    ("American", "american-english", "us", "en"),
    ("British", "british-english", "gb", "en"),
    ("French", "french", "fr", "fr"),
    ("Swiss", "swiss", "ch", "de"),
    ("Dutch", "dutch", "nl", "nl"),
    ("Spanish", "spanish", "es", "es"),
    ("Italian", "italian", "it", "it"),
]


def letters(word):
    return sum(c.isalpha() for c in word)


def usable(pieces, common):
    parts = pieces.split(" ")
    while parts and parts[0].isdigit():
        parts = parts[1:]
    while parts and parts[-1].isdigit():
        parts = parts[:-1]
    long_word = any(not p.isdigit() and letters(p) >= 4 for p in parts)
    short = sum(1 for p in parts
                if p.isdigit() or (letters(p) <= 2 and p.replace('"', "").lower() not in common))
    return long_word and short <= 1


def by_number(text):
    lines = collections.OrderedDict()
    for line in text.splitlines():
        number, _, pieces = line.partition(": ")
        lines.setdefault(number, []).append(pieces)
    return lines


def run(cmd, stdin=None, env=None):
    return subprocess.run(cmd, input=stdin, capture_output=True, env=env, check=False).stdout


def measure(build, name, listname, country, language, count, tmp):
    listpath = os.path.join("/usr/share/dict", listname)
    common = set(COMMON[language].split())
    numbers = words_numbers.numbers(country, count)
    text = "".join(n + "\n" for n in numbers).encode()
    dictpath = os.path.join(tmp, listname + ".dict")
    with open(dictpath, "wb") as f:
        f.write(run([f"{build}/tools/dict/digitword-dict", "-q", listpath]))
    phones = run([f"{build}/tools/best/digitword-best", "--phones", "-q"], text)
    phonepath = os.path.join(tmp, "phones")
    with open(phonepath, "wb") as f:
        f.write(phones)
    today_out = run([f"{build}/tools/best/digitword-best", "-n", "3"],
                    run([f"{build}/app/digitword", dictpath, phonepath]))
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(tmp, "cache"))
    words_out = run([f"{build}/tools/words/digitword-words", "-d", listpath, "-n", "3"], text, env)
    today = by_number(today_out.decode("latin-1").replace("\r", ""))
    words = by_number(words_out.decode("latin-1"))
    keys = [n.decode() for n in phones.splitlines()]
    row = {"name": name, "list": listname, "numbers": len(keys)}
    row["today"] = sum(any(usable(p, common) for p in today.get(k, [])) for k in keys)
    row["words"] = sum(any(usable(p, common) for p in words.get(k, [])) for k in keys)
    row["today_any"] = sum(1 for k in keys if today.get(k))
    row["words_any"] = sum(1 for k in keys if words.get(k))
    row["best"] = [(k, words[k][0]) for k in keys if words.get(k) and usable(words[k][0], common)][:3]
    row["worst"] = [(k, words[k][0] if words.get(k) else "(no line)") for k in keys
                    if not any(usable(p, common) for p in words.get(k, []))][:2]
    return row


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--count", type=int, default=30)
    ap.add_argument("--out")
    args = ap.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, listname, country, language in LISTS:
            rows.append(measure(args.build, name, listname, country, language, args.count, tmp))
    out = ["| list | numbers | digitword-best -n 3: usable in top 3 | digitword-words -n 3: usable"
           " in top 3 | ratio | any line (best / words) |", "|---|---|---|---|---|---|"]
    total_today = total_words = 0
    for r in rows:
        total_today += r["today"]
        total_words += r["words"]
        ratio = f"{r['words'] / r['today']:.1f}x" if r["today"] else "-"
        out.append(f"| {r['name']} ({r['list']}) | {r['numbers']} | {r['today']} | {r['words']} | "
                   f"{ratio} | {r['today_any']} / {r['words_any']} |")
    ratio = f"{total_words / total_today:.1f}x" if total_today else "-"
    out.append(f"| all | {sum(r['numbers'] for r in rows)} | {total_today} | {total_words} | "
               f"{ratio} | |")
    out.append("")
    out.append("Examples of digitword-words' best line (usable) and of numbers without a usable line:")
    out.append("")
    for r in rows:
        best = "; ".join(f"`{k}: {p}`" for k, p in r["best"])
        worst = "; ".join(f"`{k}: {p}`" for k, p in r["worst"]) or "none"
        out.append(f"- {r['name']}: best {best}; worst {worst}")
    text = "\n".join(out) + "\n"
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
