#!/usr/bin/env python3
"""digitword-best against `wc -w` over the same bytes: one number with about a million lines.

The data is digitword's real output: the American word list made a dictionary with
digitword-dict -s --capitals=all -m 1 (an even sample of 75,000 words, single letters and
capitals kept, so that one 8-digit number has 1,010,798 encodings, 27 MB), and the number
4567-8902. Both commands read that file on standard input and write to /dev/null. They run in
pairs, the order turned round from pair to pair, and the ratio best / wc is taken pair by pair
(wall time, and user + system time); the table gives the medians. `wc -w` runs in the C locale
(byte by byte) and in C.UTF-8 (what a user of a UTF-8 locale gets). Peak memory is
/usr/bin/time -v's "Maximum resident set size".

  bench/best_vs_wc.py [--runs 15] [--out bench/results/best.md]

Builds the three programs (release preset) when they are missing; installs wamerican and time
with apt-get when they are missing. The data goes to bench/data/ (git-ignored).
"""
import argparse
import os
import platform
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.join(ROOT, "build", "release")
DIGITWORD = os.path.join(BUILD, "app", "digitword")
DICT = os.path.join(BUILD, "tools", "dict", "digitword-dict")
BEST = os.path.join(BUILD, "tools", "best", "digitword-best")
WORDS = "/usr/share/dict/american-english"
NUMBER = "4567-8902"
CAP = 200 << 20  # never more than this much output on disk


def need(packages):
    cmd = "source scripts/lib/packages.sh && need_packages " + " ".join(packages)
    subprocess.check_call(["bash", "-c", cmd], cwd=ROOT)


def prepare():
    missing = [p for p, path in (("wamerican", WORDS), ("time", "/usr/bin/time"))
               if not os.path.exists(path)]
    if missing:
        need(missing)
    if not all(os.path.exists(p) for p in (DIGITWORD, DICT, BEST)):
        print("best_vs_wc: building the programs (release preset)", file=sys.stderr)
        subprocess.check_call(["cmake", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
        subprocess.check_call(["cmake", "--build", "--preset", "release", "--target", "digitword",
                               "digitword-dict", "digitword-best"], cwd=ROOT,
                              stdout=subprocess.DEVNULL)
    data = os.path.join(HERE, "data")
    os.makedirs(data, exist_ok=True)
    dictionary = os.path.join(data, "best_dict_american_m1.txt")
    phones = os.path.join(data, "best_phone.txt")
    output = os.path.join(data, "best_one_number.txt")
    if not os.path.exists(output):
        subprocess.check_call([DICT, "-q", "-s", "--capitals=all", "-m", "1", "-o", dictionary,
                               WORDS])
        with open(phones, "w") as f:
            f.write(NUMBER + "\n")
        written = 0
        with open(output + ".part", "wb") as out, \
                subprocess.Popen([DIGITWORD, dictionary, phones], stdout=subprocess.PIPE) as p:
            for chunk in iter(lambda: p.stdout.read(1 << 20), b""):
                written += len(chunk)
                if written > CAP:
                    p.kill()
                    sys.exit("best_vs_wc: more output than expected")
                out.write(chunk)
        os.rename(output + ".part", output)
    return output


def run_timed(cmd, path, env):
    """Wall and user + system seconds of one run reading `path`, writing to /dev/null."""
    with open(path, "rb") as f, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        p = subprocess.Popen(cmd, stdin=f, stdout=null, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"best_vs_wc: {cmd} ended with {status}")
    return wall, usage.ru_utime + usage.ru_stime


def paired(a, b, path, runs, env_a, env_b):
    walls, cpus, a_walls, b_walls = [], [], [], []
    run_timed(a, path, env_a), run_timed(b, path, env_b)  # warm-up, the file in the page cache
    for i in range(runs):
        if i % 2 == 0:
            ra, rb = run_timed(a, path, env_a), run_timed(b, path, env_b)
        else:
            rb, ra = run_timed(b, path, env_b), run_timed(a, path, env_a)
        walls.append(ra[0] / rb[0])
        cpus.append(ra[1] / rb[1] if rb[1] > 0 else float("nan"))
        a_walls.append(ra[0])
        b_walls.append(rb[0])
    return (statistics.median(walls), min(walls), max(walls), statistics.median(cpus),
            statistics.median(a_walls), statistics.median(b_walls))


def peak_kib(cmd, path, env):
    with open(path, "rb") as f, open(os.devnull, "wb") as null:
        r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdin=f, stdout=null,
                           stderr=subprocess.PIPE, env=env, check=True, text=True)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--out", default=os.path.join(HERE, "results", "best.md"))
    args = ap.parse_args()
    path = prepare()
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
    c = dict(os.environ, LC_ALL="C")
    utf8 = dict(os.environ, LC_ALL="C.UTF-8")
    rows = []
    for n in ("1", "10", "1000"):
        for label, env_wc in (("C", c), ("C.UTF-8", utf8)):
            r = paired([BEST, "-n", n], ["wc", "-w"], path, args.runs, c, env_wc)
            rows.append((n, label) + r)
    peaks = [(" ".join(["digitword-best", "-n", n]), peak_kib([BEST, "-n", n], path, c))
             for n in ("1", "10", "1000")]
    peaks.append(("wc -w (C)", peak_kib(["wc", "-w"], path, c)))
    head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT, text=True,
                          capture_output=True).stdout.strip()
    out = []
    out.append("# digitword-best against wc -w\n")
    out.append(f"Made by `bench/best_vs_wc.py --runs {args.runs}` at {head} on "
               f"{platform.machine()}, {os.cpu_count()} cores (shared), "
               f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}.\n")
    out.append(f"Input: digitword's output for `{NUMBER}` with the American list made a "
               "dictionary with `digitword-dict -s --capitals=all -m 1` (an even sample, single "
               f"letters and capitals kept): {lines:,} lines, {size:,} bytes, one number; read from a file on standard input, output to /dev/null. Ratios are "
               "best / wc, taken pair by pair (order turned round each pair); below 1 means "
               "digitword-best is faster.\n")
    out.append("| -n | wc locale | wall ratio (median) | min | max | cpu ratio (median) "
               "| best wall s | wc wall s |")
    out.append("|---|---|---|---|---|---|---|---|")
    for n, label, med, lo, hi, cpu, aw, bw in rows:
        out.append(f"| {n} | {label} | {med:.2f} | {lo:.2f} | {hi:.2f} | {cpu:.2f} | "
                   f"{aw:.4f} | {bw:.4f} |")
    out.append("\nPeak resident memory (`/usr/bin/time -v`, maximum resident set size):\n")
    out.append("| command | peak KiB |")
    out.append("|---|---|")
    for name, kib in peaks:
        out.append(f"| {name} | {kib:,} |")
    text = "\n".join(out) + "\n"
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
