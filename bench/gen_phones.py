#!/usr/bin/env python3
"""Seeded random phone number files for the benchmarks.

Output invariants: one number per line, LF line ends; every line is 1 to 50
characters drawn from the digits, "/" and "-" (about one character in eight
is "/" or "-") and holds at least one digit. Lengths are uniform over 1..50.
The generator is seeded per file, so a file's bytes depend only on its seed
and count.

Default run writes bench/data/phones_N.txt for N = 1, 1000, 10000, 100000.
"""
import argparse
import os
import random

DEFAULT_COUNTS = (1, 1000, 10000, 100000)
MAX_LENGTH = 50


def phone(rng):
    length = rng.randint(1, MAX_LENGTH)
    chars = []
    for _ in range(length):
        roll = rng.randrange(16)
        if roll == 0:
            chars.append("/")
        elif roll == 1:
            chars.append("-")
        else:
            chars.append(str(rng.randrange(10)))
    if not any(c.isdigit() for c in chars):
        chars[rng.randrange(length)] = str(rng.randrange(10))
    return "".join(chars)


def write(path, count, seed):
    rng = random.Random(seed)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(phone(rng) + "\n" for _ in range(count)).encode("ascii"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--count", type=int, help="numbers in one file (with --out)")
    ap.add_argument("--seed", type=int, help="seed (default: the count)")
    ap.add_argument("--out", help="write one file here instead of the defaults")
    ap.add_argument("--data", default=os.path.join(here, "data"), help="directory of the defaults")
    args = ap.parse_args()

    if args.out:
        count = args.count if args.count is not None else 1000
        write(args.out, count, args.seed if args.seed is not None else count)
        return
    for count in DEFAULT_COUNTS:
        seed = args.seed if args.seed is not None else count
        write(os.path.join(args.data, f"phones_{count}.txt"), count, seed)


if __name__ == "__main__":
    main()
