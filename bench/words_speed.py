#!/usr/bin/env python3
"""digitword-words' speed against digitword and the three-command pipeline, and its memory.

For Debian's German and American lists, with hyperfine (paired runs, the median and its ratio):
  - one number, the dictionary cached, against digitword loading the same dictionary for that
    number (the time a person waits);
  - 200 numbers of the list's country (bench/words_numbers.py), cached, against --whole and
    against `digitword-best --phones | digitword DICT | digitword-best -n 3`;
  - the first run, the cache empty, against `digitword-dict LIST` alone;
and the peak memory (maximum resident set) for 200 and for 10,000 numbers.

  bench/words_speed.py [--build build/release] [--runs 10] [--out FILE]
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import words_numbers  # noqa: E402

LISTS = [("German", "ngerman", "de"), ("American", "american-english", "us")]


def hyperfine(commands, runs, prepare=None):
    with tempfile.NamedTemporaryFile(suffix=".json") as f:
        cmd = ["hyperfine", "-N", "--style", "none", "--warmup", "2", "--runs", str(runs),
               "--export-json", f.name]
        if prepare:
            cmd[1:2] = []  # a prepare command needs the shell
            cmd += ["--prepare", prepare]
        subprocess.run(cmd + commands, check=True, capture_output=True)
        return [r["median"] for r in json.load(open(f.name))["results"]]


def peak_kib(command):
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", command + " >/dev/null"],
                       capture_output=True, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--out")
    args = ap.parse_args()
    b = os.path.abspath(args.build)
    words, dictc = f"{b}/tools/words/digitword-words", f"{b}/tools/dict/digitword-dict"
    best, digitword = f"{b}/tools/best/digitword-best", f"{b}/app/digitword"
    out = ["| list | case | digitword-words | against | ratio |", "|---|---|---|---|---|"]
    memory = []
    with tempfile.TemporaryDirectory() as tmp:
        cache = os.path.join(tmp, "cache")
        os.environ["XDG_CACHE_HOME"] = cache
        for name, listname, country in LISTS:
            lst = f"/usr/share/dict/{listname}"
            nums = words_numbers.numbers(country, 200)
            many = os.path.join(tmp, f"{country}.200")
            with open(many, "w") as f:
                f.write("".join(n + "\n" for n in nums))
            big = os.path.join(tmp, f"{country}.10000")
            with open(big, "w") as f:
                f.write("".join(n + "\n" for n in nums) * 50)
            dct = os.path.join(tmp, listname + ".dict")
            with open(dct, "wb") as f:
                f.write(subprocess.run([dictc, "-q", lst], capture_output=True, check=True).stdout)
            one = nums[0]
            phone = subprocess.run([best, "--phones", "-q"], input=one + "\n", text=True,
                                   capture_output=True, check=True).stdout
            phonefile = os.path.join(tmp, "one")
            with open(phonefile, "w") as f:
                f.write(phone)
            q = shlex.quote
            subprocess.run([words, "-d", lst, one], capture_output=True, check=True)  # cached
            w1, d1 = hyperfine([f"{q(words)} -n 3 -d {q(lst)} {q(one)}",
                                f"{q(digitword)} {q(dct)} {q(phonefile)}"], args.runs)
            out.append(f"| {name} | one number, cached | {w1 * 1000:.1f} ms | digitword, load and "
                       f"that number: {d1 * 1000:.1f} ms | {w1 / d1:.2f} |")
            pipeline = (f"{q(best)} --phones -q {q(many)} | {q(digitword)} {q(dct)} /dev/stdin | "
                        f"{q(best)} -n 3")
            w2, whole, pipe = hyperfine(
                [f"sh -c {q(f'{q(words)} -n 3 -d {q(lst)} < {q(many)}')}",
                 f"sh -c {q(f'{q(words)} --whole -n 3 -d {q(lst)} < {q(many)}')}",
                 f"sh -c {q(pipeline)}"], args.runs)
            out.append(f"| {name} | 200 numbers, cached | {w2 * 1000:.1f} ms | --whole "
                       f"{whole * 1000:.1f} ms; pipeline {pipe * 1000:.1f} ms | {w2 / whole:.2f}; "
                       f"{w2 / pipe:.2f} |")
            first, conv = hyperfine(
                [f"sh -c {q(f'rm -rf {q(cache)}; {q(words)} -n 3 -d {q(lst)} {q(one)}')}",
                 f"sh -c {q(f'rm -rf {q(cache)}; {q(dictc)} -q {q(lst)} > /dev/null')}"],
                args.runs)
            out.append(f"| {name} | first run, no cache | {first * 1000:.1f} ms | digitword-dict "
                       f"alone: {conv * 1000:.1f} ms | {first / conv:.2f} |")
            subprocess.run([words, "-d", lst, one], capture_output=True, check=True)
            m200 = peak_kib(f"{q(words)} -n 3 -d {q(lst)} < {q(many)}")
            m10k = peak_kib(f"{q(words)} -n 3 -d {q(lst)} < {q(big)}")
            memory.append(f"| {name} | {m200 / 1024:.1f} MiB | {m10k / 1024:.1f} MiB |")
    out += ["", "| list | peak memory, 200 numbers | 10,000 numbers |", "|---|---|---|"] + memory
    text = "\n".join(out) + "\n"
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
