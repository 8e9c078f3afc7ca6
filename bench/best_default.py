#!/usr/bin/env python3
"""What digitword-best's default -n shows: the best lines of realistic numbers.

Twenty numbers of each country as people write them (bench/best_numbers_us.txt,
bench/best_numbers_de.txt) go through `digitword-best --phones`, then digitword with the default
dictionary of the American and German word lists (digitword-dict with its defaults), and each
number's lines are ranked as digitword-best ranks them (fewest lone digits, then fewest
elements). Per list it prints: numbers encoded, lines per number (median, largest), the lines
that tie at the best rank (median, 95th percentile), and for N = 1, 3, 5, 10, 20 how many of the
encoded numbers show all their best-ranked lines within N and how many distinct lines (letter
case folded) the N best hold (median).

  bench/best_default.py [--out bench/results/best_default.md]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.join(ROOT, "build", "release")
DIGITWORD = os.path.join(BUILD, "app", "digitword")
DICT = os.path.join(BUILD, "tools", "dict", "digitword-dict")
BEST = os.path.join(BUILD, "tools", "best", "digitword-best")
SETS = [("American", "/usr/share/dict/american-english", "wamerican", "best_numbers_us.txt"),
        ("German", "/usr/share/dict/ngerman", "wngerman", "best_numbers_de.txt")]
NS = [1, 3, 5, 10, 20]
LIMIT = 5_000_000  # lines read per list at most


def rank(body):
    elements = body.split(" ")
    return (sum(1 for e in elements if len(e) == 1 and e.isdigit()), len(elements))


def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(HERE, "results", "best_default.md"))
    args = ap.parse_args()
    missing = [pkg for _, path, pkg, _ in SETS if not os.path.exists(path)]
    if missing:
        subprocess.check_call(["bash", "-c", "source scripts/lib/packages.sh && need_packages "
                               + " ".join(missing)], cwd=ROOT)
    head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT, text=True,
                          capture_output=True).stdout.strip()
    out = ["# What digitword-best's default shows\n",
           f"Made by `bench/best_default.py` at {head}: twenty numbers per country as people write them, "
           "through `digitword-best --phones`, digitword with the default dictionary of the "
           "list, and the ranking of digitword-best. \"all best in N\": encoded numbers whose "
           "lines of the best rank all fit in the N best; \"distinct in N\": distinct lines "
           "(letter case folded) among the N best, median.\n",
           "| list | encoded | lines/number median | max | best-rank ties median | p95 | "
           + " | ".join(f"all best in {n}" for n in NS) + " | "
           + " | ".join(f"distinct in {n}" for n in NS) + " |",
           "|---|---|---|---|---|---|" + "---|" * (2 * len(NS))]
    with tempfile.TemporaryDirectory() as tmp:
        for name, words, _, numbers in SETS:
            d, p = os.path.join(tmp, "d.txt"), os.path.join(tmp, "p.txt")
            subprocess.check_call([DICT, "-q", "-o", d, words])
            with open(p, "wb") as f:
                subprocess.check_call([BEST, "--phones", "-q", os.path.join(HERE, numbers)],
                                      stdout=f)
            runs = {}
            count = 0
            with subprocess.Popen([DIGITWORD, d, p], stdout=subprocess.PIPE) as proc:
                for raw in proc.stdout:
                    count += 1
                    if count > LIMIT:
                        proc.kill()
                        sys.exit(f"best_default: more than {LIMIT} lines for {name}")
                    phone, _, body = raw.decode().rstrip("\r\n").partition(": ")
                    runs.setdefault(phone, []).append(body)
            total = sum(1 for _ in open(p))
            if not runs:
                out.append(f"| {name} | 0 of {total} |" + " - |" * (4 + 2 * len(NS)))
                continue
            lines = [len(v) for v in runs.values()]
            ties, fits, distinct = [], {n: 0 for n in NS}, {n: [] for n in NS}
            for bodies in runs.values():
                ranked = sorted(bodies, key=rank)  # stable: ties keep digitword's order
                best = rank(ranked[0])
                t = sum(1 for b in bodies if rank(b) == best)
                ties.append(t)
                for n in NS:
                    fits[n] += t <= n
                    distinct[n].append(len({b.lower() for b in ranked[:n]}))
            out.append(f"| {name} | {len(runs)} of {total} | {statistics.median(lines):g} | "
                       f"{max(lines)} | {statistics.median(ties):g} | {pct(ties, 0.95)} | "
                       + " | ".join(str(fits[n]) for n in NS) + " | "
                       + " | ".join(f"{statistics.median(distinct[n]):g}" for n in NS) + " |")
    text = "\n".join(out) + "\n"
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
