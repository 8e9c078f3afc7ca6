#!/usr/bin/env python3
"""Realistic phone numbers of eight countries, written the way people of each country write them.

The digits follow each country's numbering plan (bench/dict_phones.py has the area codes and the
rules; Dutch ones are here): the trunk prefix, an area code or mobile prefix of the right length,
a subscriber number of the right length. They are then written as the country writes them:
spaces, a slash or a hyphen between the parts, parentheses around an area code, now and then the
international form with the country code and a "(0)". Each set is seeded, so its bytes depend
only on the country, the count and the seed; the numbers of a set are distinct.

  bench/words_numbers.py COUNTRY [--count 30] [--seed 1]

Countries: de ch us gb fr nl es it.
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dict_phones as plan  # noqa: E402

NL_AREAS_2 = "10 13 15 20 23 24 26 30 33 35 36 38 40 43 45 46 50 53 55 58 70 71 72 73 74 75 76 77 78 79".split()
NL_AREAS_3 = ("111 113 114 115 117 118 161 162 164 165 166 167 168 172 174 180 181 182 183 184 "
              "186 187 222 223 224 226 227 228 229 251 252 255 294 297 299 313 314 315 316 317 "
              "318 320 321 341 342 343 344 345 346 347 348 411 412 413 416 418 475 478 481 485 "
              "486 487 488 492 493 495 497 499 511 512 513 514 515 516 517 518 519 521 522 523 "
              "524 525 527 528 529 541 543 544 545 546 547 548 561 562 566 570 571 572 573 575 "
              "577 578 591 592 593 594 595 596 597 598 599").split()


def spaced(text, sizes):
    return " ".join(plan.group(text, sizes))


def de(rng):
    if rng.random() < 0.2:
        area = rng.choice(plan.DE_MOBILE)
        sub = plan.digits(rng, rng.choice((7, 8)))
    else:
        area = rng.choice(plan.DE_AREAS)
        lengths = [n for n in range(5, 9) if 8 <= len(area) + n <= 11]
        sub = plan.digits(rng, rng.choice(lengths), "23456789")
    roll = rng.random()
    if roll < 0.15:
        return f"+49 {area} {sub}"
    if roll < 0.25:
        return f"+49 (0){area} {sub}"
    if roll < 0.35:
        sizes = {5: (3, 2), 6: (3, 3), 7: (3, 2, 2), 8: (2, 2, 2, 2)}[len(sub)]
        return f"(0{area}) {spaced(sub, sizes)}"
    if roll < 0.5:
        return f"0{area}/{sub}"
    if roll < 0.6 and len(sub) >= 6:
        return f"0{area} {sub[:-2]}-{sub[-2:]}"
    return f"0{area} {sub}"


def ch(rng):
    area = rng.choice(plan.CH_AREAS + plan.CH_MOBILE)
    sub = plan.digits(rng, 7, "23456789")
    if rng.random() < 0.15:
        return f"+41 {area} {spaced(sub, (3, 2, 2))}"
    return f"0{area} {spaced(sub, (3, 2, 2))}"


def us(rng):
    digits = plan.us(rng).replace("-", "").replace("/", "")
    npa, nxx, line = digits[:3], digits[3:6], digits[6:]
    return rng.choice((f"({npa}) {nxx}-{line}", f"{npa}-{nxx}-{line}", f"{npa}.{nxx}.{line}",
                       f"+1 {npa} {nxx} {line}"))


def gb(rng):
    roll = rng.random()
    if roll < 0.25:
        number = "20" + rng.choice("378") + plan.digits(rng, 7)
        national = f"020 {number[2:6]} {number[6:]}"
        area, rest = "20", f"{number[2:6]} {number[6:]}"
    elif roll < 0.45:
        area = rng.choice(plan.GB_CITIES)
        rest = f"{plan.digits(rng, 3, '2345678')} {plan.digits(rng, 4)}"
        national = f"0{area} {rest}"
    elif roll < 0.75:
        area = rng.choice(plan.GB_TOWNS)
        rest = plan.digits(rng, 6, "2345678")
        national = f"0{area} {rest}"
    else:
        area = "7" + rng.choice("3456789") + plan.digits(rng, 2)
        rest = plan.digits(rng, 6)
        national = f"0{area} {rest}"
    if rng.random() < 0.15:
        return f"+44 (0){area} {rest}"
    return national


def fr(rng):
    number = "0" + rng.choice("123456679") + plan.digits(rng, 8)
    if rng.random() < 0.15:
        return "+33 " + number[1] + " " + spaced(number[2:], (2, 2, 2, 2))
    return rng.choice((spaced(number, (2, 2, 2, 2, 2)), ".".join(plan.group(number, (2,) * 5))))


def nl(rng):
    roll = rng.random()
    if roll < 0.3:
        sub = plan.digits(rng, 8)
        return rng.choice((f"06-{sub}", f"06 {sub}", f"06 {spaced(sub, (2, 2, 2, 2))}"))
    if roll < 0.65:
        area = rng.choice(NL_AREAS_2)
        sub = plan.digits(rng, 7, "23456789")
        return rng.choice((f"0{area} {sub[:3]} {sub[3:]}", f"0{area}-{sub}", f"(0{area}) {sub}"))
    area = rng.choice(NL_AREAS_3)
    sub = plan.digits(rng, 6, "23456789")
    return rng.choice((f"0{area} {sub}", f"0{area}-{sub}", f"0{area} {spaced(sub, (2, 2, 2))}"))


def es(rng):
    digits = plan.es(rng).replace("-", "")
    if rng.random() < 0.15:
        return "+34 " + spaced(digits, (3, 3, 3))
    return rng.choice((spaced(digits, (3, 3, 3)), spaced(digits, (3, 2, 2, 2)),
                       spaced(digits, (2, 3, 2, 2))))


def it(rng):
    if rng.random() < 0.35:
        prefix = rng.choice(plan.IT_MOBILE)
        sub = plan.digits(rng, 7)
        return rng.choice((f"{prefix} {sub}", f"{prefix} {sub[:3]} {sub[3:]}", f"+39 {prefix} {sub}"))
    area = rng.choice(plan.IT_AREAS)
    lengths = [n for n in range(4, 9) if 6 <= 1 + len(area) + n <= 11]
    sub = plan.digits(rng, max(lengths) if rng.random() < 0.6 else rng.choice(lengths), "23456789")
    return rng.choice((f"0{area} {sub}", f"0{area}/{sub}", f"0{area} {spaced(sub, (4, 4))}"))


COUNTRIES = {"de": de, "ch": ch, "us": us, "gb": gb, "fr": fr, "nl": nl, "es": es, "it": it}


def numbers(country, count=30, seed=1):
    """The set: `count` distinct numbers of `country` for `seed`."""
    rng = random.Random(f"words:{country}:{seed}")
    out, seen = [], set()
    while len(out) < count:
        n = COUNTRIES[country](rng)
        key = "".join(c for c in n if c.isdigit())
        if key in seen:
            continue
        seen.add(key)
        out.append(n)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("country", choices=sorted(COUNTRIES))
    ap.add_argument("--count", type=int, default=30)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    sys.stdout.write("".join(n + "\n" for n in numbers(args.country, args.count, args.seed)))


if __name__ == "__main__":
    main()
