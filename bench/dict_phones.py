#!/usr/bin/env python3
"""Realistic phone numbers of one country, as a phone file accepts them.

Each set is seeded, so its bytes depend only on the country, the count and the seed. A number
is written with its trunk prefix (0 where the country dials one) and only digits, "/" and "-",
the way people group it: German 030/1234567 or 0711-2202-0 or 0891234567, North American
212-555-0187 or 2125550187, and so on. The numbers of one set are distinct.

  bench/dict_phones.py COUNTRY [--count 100] [--seed 1] [--out FILE]

Countries and their rules:
  de  0, an area code of 2 to 5 digits (big cities, towns, mobile prefixes), a subscriber
      number of 5 to 8 digits (2-9 first for a fixed line), 8 to 11 digits after the 0;
      written with "/", "-" or nothing between them, now and then an extension after "-"
  ch  0, a two-digit area code or mobile prefix, seven digits (2-9 first): 044 123 45 67
  us  NPA-NXX-XXXX with the North American rules: NPA 2-9, 0-8, any, not N11, 37X or 96X;
      NXX 2-9 first, not N11, 555, 950, 958, 959 or 976
  gb  0 and ten digits: London 020, the big cities' 01X1 and 011X, towns' 01XXX, mobiles 07
  fr  0 and nine digits: 01 to 05 and 09 fixed, 06 and 07 mobile, in pairs
  es  nine digits: 91-98 and 81-88 fixed, 6 and 7 mobile
  it  fixed 0, an area code of 1 to 3 digits and a subscriber number, 6 to 11 digits in all;
      mobile 3XX and seven digits
"""
import argparse
import random
import sys

DE_AREAS = (
    # two digits: the biggest cities
    "30 40 69 89 "
    # three digits
    "201 202 203 208 209 211 212 214 221 228 231 234 241 251 261 271 281 291 331 335 340 341 "
    "345 351 355 361 365 371 375 381 385 391 395 421 431 441 451 461 471 481 491 511 521 531 "
    "541 551 561 571 581 591 611 621 631 641 651 661 671 681 711 721 731 741 751 761 771 781 "
    "791 811 821 831 841 851 861 871 881 906 911 921 931 941 951 961 971 981 991 "
    # four digits
    "2131 2151 2161 2181 2202 2381 3641 3771 4101 4121 4221 4331 5031 5101 5241 5251 5321 "
    "6131 6151 6221 6321 6421 6441 7031 7071 7121 7131 7221 7231 7331 7531 7541 8031 8121 "
    "8191 8331 8441 8541 9131 9171 9281 9321 9421 "
    # five digits
    "33056 33631 34292 35204 36426 38203 39291 33967 37204 34901"
).split()
DE_MOBILE = "151 152 157 159 160 162 163 170 171 172 173 174 175 176 177 178 179".split()

CH_AREAS = "21 22 24 26 27 31 32 33 34 41 43 44 52 55 56 58 61 62 71 81 91".split()
CH_MOBILE = "75 76 77 78 79".split()

GB_CITIES = "113 114 115 116 117 118 121 131 141 151 161 191".split()
GB_TOWNS = ("1223 1224 1225 1226 1227 1228 1229 1233 1234 1235 1242 1244 1245 1246 1252 1253 "
            "1255 1256 1260 1268 1270 1273 1274 1275 1276 1277 1279 1282 1283 1285 1292 1293 "
            "1295 1296 1302 1305 1306 1308 1313 1322 1323 1327 1332 1342 1344 1354 1372 1379 "
            "1382 1392 1403 1420 1423 1424 1432 1442 1452 1454 1473 1480 1483 1484 1491 1494 "
            "1502 1509 1522 1524 1527 1529 1534 1536 1538 1543 1553 1562 1566 1580 1582 1590 "
            "1592 1603 1604 1621 1623 1624 1633 1642 1656 1670 1684 1689 1702 1707 1722 1727 "
            "1732 1733 1737 1743 1752 1753 1756 1761 1763 1772 1782 1784 1788 1792 1793 1803 "
            "1823 1827 1843 1865 1872 1892 1895 1902 1903 1904 1905 1908 1909 1922 1924 1925 "
            "1932 1942 1943 1952 1962 1992").split()

IT_AREAS = ("2 6 10 11 15 19 30 31 35 39 40 41 45 49 50 51 55 59 70 71 75 80 81 89 90 91 95 "
            "99 121 131 141 161 171 183 187 321 331 341 362 371 382 422 423 424 431 434 438 "
            "444 461 471 522 523 532 541 544 571 577 583 584 586 722 733 734 736 823 824 825 "
            "831 832 833 862 881 922 923 931 932 961 965 984").split()
IT_MOBILE = ("320 323 327 328 329 330 331 333 334 335 336 337 338 339 340 342 345 346 347 348 "
             "349 350 360 366 368 370 371 373 377 380 388 389 391 392 393").split()


def digits(rng, n, first="0123456789"):
    if n == 0:
        return ""
    return rng.choice(first) + "".join(rng.choice("0123456789") for _ in range(n - 1))


def group(text, sizes):
    out, at = [], 0
    for s in sizes:
        out.append(text[at:at + s])
        at += s
    if at < len(text):
        out.append(text[at:])
    return [p for p in out if p]


def de(rng):
    if rng.random() < 0.2:
        area = rng.choice(DE_MOBILE)
        sub = digits(rng, rng.choice((7, 8)))
    else:
        area = rng.choice(DE_AREAS)
        lengths = [n for n in range(5, 9) if 8 <= len(area) + n <= 11]
        sub = digits(rng, rng.choice(lengths), "23456789")
    sep = rng.choice(("/", "-", ""))
    if len(sub) >= 6 and rng.random() < 0.2:
        cut = len(sub) - rng.choice((1, 2))
        sub = sub[:cut] + "-" + sub[cut:]  # a switchboard number and an extension
    return "0" + area + sep + sub


def ch(rng):
    area = rng.choice(CH_AREAS + CH_MOBILE) if rng.random() < 0.8 else rng.choice(CH_MOBILE)
    sub = digits(rng, 7, "23456789")
    if rng.random() < 0.5:
        return "0" + area + "-" + "-".join(group(sub, (3, 2, 2)))
    return "0" + area + rng.choice(("/", "")) + sub


def nanp_npa(rng):
    while True:
        npa = rng.choice("23456789") + rng.choice("012345678") + rng.choice("0123456789")
        if npa[1:] == "11" or npa[:2] in ("37", "96"):
            continue
        return npa


def us(rng):
    npa = nanp_npa(rng)
    while True:
        nxx = digits(rng, 3, "23456789")
        if nxx[1:] != "11" and nxx not in ("555", "950", "958", "959", "976"):
            break
    line = digits(rng, 4)
    return rng.choice((f"{npa}-{nxx}-{line}", f"{npa}{nxx}{line}", f"{npa}/{nxx}-{line}"))


def gb(rng):
    roll = rng.random()
    if roll < 0.25:
        return "020-" + rng.choice("378") + digits(rng, 3) + "-" + digits(rng, 4)
    if roll < 0.45:
        return "0" + rng.choice(GB_CITIES) + "-" + digits(rng, 3, "2345678") + "-" + digits(rng, 4)
    if roll < 0.75:
        return "0" + rng.choice(GB_TOWNS) + "-" + digits(rng, 6, "2345678")
    return "07" + rng.choice("3456789") + digits(rng, 2) + "-" + digits(rng, 6)


def fr(rng):
    prefix = rng.choice(("1", "2", "3", "4", "5", "6", "6", "7", "9"))
    number = "0" + prefix + digits(rng, 8)
    if rng.random() < 0.6:
        return "-".join(group(number, (2, 2, 2, 2, 2)))
    return number


def es(rng):
    roll = rng.random()
    if roll < 0.45:
        number = "9" + rng.choice("12345678") + digits(rng, 7)
    elif roll < 0.55:
        number = "8" + rng.choice("12345678") + digits(rng, 7)
    else:
        number = rng.choice("67") + digits(rng, 8)
    if rng.random() < 0.5:
        return "-".join(group(number, (3, 3, 3)))
    return number


def it(rng):
    if rng.random() < 0.35:
        return rng.choice(IT_MOBILE) + rng.choice(("/", "-", "")) + digits(rng, 7)
    area = rng.choice(IT_AREAS)
    lengths = [n for n in range(4, 9) if 6 <= 1 + len(area) + n <= 11]
    sub = digits(rng, max(lengths) if rng.random() < 0.6 else rng.choice(lengths), "23456789")
    return "0" + area + rng.choice(("/", "-", "")) + sub


COUNTRIES = {"de": de, "ch": ch, "us": us, "gb": gb, "fr": fr, "es": es, "it": it}


def numbers(country, count=100, seed=1):
    """The set: `count` distinct numbers of `country` for `seed`."""
    rng = random.Random(f"{country}:{seed}")
    out, seen = [], set()
    while len(out) < count:
        n = COUNTRIES[country](rng)
        key = n.replace("/", "").replace("-", "")
        if key in seen:
            continue
        seen.add(key)
        out.append(n)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("country", choices=sorted(COUNTRIES))
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", help="write here instead of standard output")
    args = ap.parse_args()
    text = "".join(n + "\n" for n in numbers(args.country, args.count, args.seed))
    if args.out:
        with open(args.out, "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
