#!/usr/bin/env python3
"""The bundled example: a few thousand real words and a phone file that shows them off.

Writes examples/words.txt (words drawn with a seeded generator from Debian's German word list,
spelled as gen_dictionary.py spells them, in source order) and examples/phones.txt (numbers
made from those words, with "/" and "-" as people write them): numbers that come out as words
only, numbers that need a digit of their own between or before words, a one-digit number, and
numbers that print nothing. Same seed and source, same bytes.
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_dictionary  # noqa: E402  (the shared word-list reading and spelling rules)

CODES = "57630499617851881234762239"


def key(word):
    return "".join(CODES[ord(c.lower()) - ord("a")] for c in word if c.isalpha())


def encodings(keys, digits):
    """Every encoding of the digits, as the program prints them (words, single digits)."""
    out = []

    def word_at(p):
        return any(digits.startswith(k, p) for k in keys_by_len)

    keys_by_len = sorted(keys, key=lambda k: (len(k), k))

    def go(p, elements, last_is_digit):
        if p == len(digits):
            out.append(" ".join(elements))
            return
        found = False
        for k in keys_by_len:
            if digits.startswith(k, p):
                found = True
                for w in keys[k]:
                    go(p + len(k), elements + [w], False)
        if not found and not last_is_digit:
            go(p + 1, elements + [digits[p]], True)

    go(0, [], False)
    return out


def dress(digits, rng):
    """Digits written as a phone number: a "/" after an area code, "-" between groups."""
    if len(digits) < 5:
        return digits
    cut = rng.randint(2, 4)
    rest = digits[cut:]
    if len(rest) > 4 and rng.random() < 0.5:
        mid = len(rest) // 2
        rest = rest[:mid] + "-" + rest[mid:]
    return digits[:cut] + "/" + rest


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--source", default=gen_dictionary.DEFAULT_SOURCE)
    ap.add_argument("--count", type=int, default=4000, help="words in the example dictionary")
    ap.add_argument("--seed", type=int, default=2024)
    ap.add_argument("--out", default=os.path.join(root, "examples"))
    args = ap.parse_args()

    gen_dictionary.ensure_source(args.source)
    words = gen_dictionary.sample(gen_dictionary.valid_words(args.source), args.count, args.seed)
    keys = {}
    for w in words:
        keys.setdefault(key(w), []).append(w)
    rng = random.Random(args.seed)
    short = [w for w in words if 2 <= len(key(w)) <= 6]

    def pick_number(want, digit_at=None, tries=20000):
        for _ in range(tries):
            parts = [key(rng.choice(short)) for _ in range(rng.randint(1, 3))]
            if want == "digit":
                # A digit before, between or after the words.
                at = rng.randint(0, len(parts)) if digit_at is None else min(digit_at, len(parts))
                parts.insert(at, str(rng.randint(0, 9)))
            elif want == "none":
                parts.append(str(rng.randint(0, 9)) * 2)
            digits = "".join(parts)
            if len(digits) > 16:
                continue
            found = encodings(keys, digits)
            has_digit = any(any(e.isdigit() for e in line.split()) for line in found)
            if want == "words" and 1 <= len(found) <= 4 and not has_digit:
                return digits
            if want == "digit" and 1 <= len(found) <= 4 and has_digit:
                return digits
            if want == "none" and not found:
                return digits
        sys.exit(f"make_example: found no number of the kind {want!r}")

    numbers = [pick_number("words") for _ in range(6)]
    numbers += [pick_number("digit", at) for at in (0, 1, 2, None)]
    numbers += [pick_number("none") for _ in range(2)]
    # A one-digit number with no one-letter word: it stands for itself.
    numbers.insert(6, next((d for d in "0123456789" if d not in keys), "7"))
    phones = [dress(d, rng) for d in numbers]

    os.makedirs(args.out, exist_ok=True)
    gen_dictionary.write(os.path.join(args.out, "words.txt"), words)
    with open(os.path.join(args.out, "phones.txt"), "wb") as f:
        f.write("".join(p + "\n" for p in phones).encode("ascii"))


if __name__ == "__main__":
    main()
