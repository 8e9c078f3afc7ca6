#!/usr/bin/env python3
"""The engine's table in one command: digitword against the strong solver and the copy floor.

For every row (bench/compare's workloads of the engine table, the realistic rows
and the converter rows) it runs the sides in rounds: each round runs every side
once, the order turned by one place each round and reversed every other lap, and
every ratio is digitword / side taken within a round, so a machine whose speed
drifts moves both halves of a pair together. The table gives each side's median
wall time, the median of the pair ratios with their [min-max], the peak RSS
(GNU time's %M, median of --memory-runs runs), the output size and whether the
output is byte-identical to the strong solver's, to the reference solver's (where
that finishes within --reference-cap seconds) and to the old build's.

Sides of an engine row (each called as PROGRAM DICTIONARY PHONES):
  digitword   the build under test (--digitword)
  strong      the strong yardstick, g++ -O2 -std=c++20 (--strong)
  floor       sh -c 'sort DICTIONARY; cat PHONES; cat OUTPUT', OUTPUT the row's
              output kept in a file under bench/out (at most 2000 MiB, removed
              after the row): what moving the row's bytes costs
  old         another digitword (--old), when given
  sort        sort DICTIONARY alone, on the German load rows
A converter row runs digitword-dict with its defaults on one of Debian's word
lists against sort -u of the same list (and the old digitword-dict, --old-dict).

Every side writes into a pipe that this script reads and throws away (the same
reader for all), standard error goes to the null device, standard input is
empty. The pipe holds --pipe-size bytes (default 1 MiB, so a writer's buffer
rarely waits for the reader). Wall time is taken from just before the start to
the reap. A side that
takes longer than --cap seconds is stopped and the row says so.
"""
import argparse
import fcntl
import hashlib
import importlib.machinery
import importlib.util
import os
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
DATA = os.path.join(BENCH, "data")
OUT = os.path.join(BENCH, "out")
sys.dont_write_bytecode = True  # nothing left in bench/ by the imports below
sys.path.insert(0, BENCH)
import gen_workloads  # noqa: E402  (the word lists and their packages)


def load_compare():
    loader = importlib.machinery.SourceFileLoader("compare", os.path.join(BENCH, "compare"))
    spec = importlib.util.spec_from_loader("compare", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


compare = load_compare()

# The engine table's rows, by bench/compare's numbers, then the realistic ones (52-54).
ENGINE_ROWS = (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 27, 28, 33,
               38, 39, 51, 52, 53, 54)
GERMAN_LOADS = (1, 54)  # rows that also run sort of the dictionary alone
FLOOR_ALWAYS = (14,)  # the dead-end chain: held to its floor though it prints nothing
CONVERTER_LISTS = tuple(gen_workloads.WORD_LISTS)
# A peak counts as above the old build's only beyond the spread of one binary's runs: a few
# pages, or a share of a large load whose heap may or may not get transparent huge pages.
MEMORY_SLACK = 0.01
MEMORY_SLACK_KIB = 256
KEEP_LIMIT = 2000 << 20  # the floor's copy of an output: head -c 2000M
CHUNK = 1 << 20
PIPE_SIZE = 1 << 20
PIPE = [PIPE_SIZE]  # the pipe size of every run, set from --pipe-size
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)


def fail(message):
    sys.exit(f"engine_rows: {message}")


def drain(fd, digest=None, keep=None):
    """Reads fd to its end; returns the byte count. Feeds a digest and a capped file if given."""
    buf = bytearray(CHUNK)
    view = memoryview(buf)
    size = 0
    while True:
        n = os.readv(fd, [buf])
        if n == 0:
            return size
        if digest is not None:
            digest.update(view[:n])
        if keep is not None and size < KEEP_LIMIT:
            keep.write(view[:min(n, KEEP_LIMIT - size)])
        size += n


class Result:
    def __init__(self):
        self.wall, self.status, self.size, self.digest, self.timed_out = 0.0, 0, 0, None, False


def run(command, cap, digest=False, keep=None):
    """One run of command (a list) writing into a pipe that is read here."""
    result = Result()
    read_end, write_end = os.pipe()
    if PIPE[0]:  # room for a writer's whole buffer, so that it rarely waits for this reader
        try:
            fcntl.fcntl(write_end, F_SETPIPE_SZ, PIPE[0])
        except OSError:
            pass
    sha = hashlib.sha256() if digest else None
    begin = time.perf_counter()
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=write_end,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)

    def stop():
        result.timed_out = True
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    timer = threading.Timer(cap, stop)
    timer.start()
    try:
        result.size = drain(read_end, sha, keep)
        result.status = proc.wait()
    finally:
        timer.cancel()
        os.close(read_end)
    result.wall = time.perf_counter() - begin
    result.digest = sha.hexdigest() if sha else None
    return result


def peak_kib(gnu_time, command, runs, cap):
    """Median peak RSS in KiB from GNU time's %M over runs runs."""
    values = []
    for _ in range(runs):
        with tempfile.NamedTemporaryFile("r", dir=OUT, suffix=".rss") as rss:
            r = run([gnu_time, "-q", "-f", "%M", "-o", rss.name] + command, cap)
            text = rss.read().strip().splitlines()
        if r.timed_out or not text or not text[-1].isdigit():
            return None
        values.append(int(text[-1]))
    return statistics.median(values)


def rounds(sides, count, cap):
    """count rounds of every side; returns side -> [wall seconds], with the rounds kept in step."""
    walls = {name: [] for name, _ in sides}
    statuses = {name: set() for name, _ in sides}
    capped = set()
    n = len(sides)
    for r in range(count):
        order = sides[r % n:] + sides[:r % n]
        if (r // n) % 2:
            order = order[::-1]
        for name, command in order:
            result = run(command, cap)
            if result.timed_out:
                capped.add(name)
            statuses[name].add(result.status)
            walls[name].append(result.wall)
    return walls, statuses, capped


def ratio_cell(walls, name, base="digitword"):
    pairs = [a / b for a, b in zip(walls[base], walls[name]) if b > 0]
    if not pairs:
        return "-", None
    median = statistics.median(pairs)
    return f"{median:.3f} [{min(pairs):.3f}-{max(pairs):.3f}]", median


def ms(walls, name):
    return f"{statistics.median(walls[name]) * 1000:.1f}" if walls.get(name) else "-"


def mib(kib):
    return "-" if kib is None else f"{kib / 1024:.1f}"


def table(header, rows, text_column=1):
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]

    def line(cells):
        return "| " + " | ".join(c.ljust(w) if i == text_column else c.rjust(w)
                                 for i, (c, w) in enumerate(zip(cells, widths))) + " |"

    out = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def pick_rows(only):
    """(engine row numbers, converter lists) chosen by --only."""
    if not only:
        return list(ENGINE_ROWS), list(CONVERTER_LISTS)
    engine, lists = [], []
    for item in (x.strip() for x in only.split(",")):
        if not item:
            continue
        if item.isdigit() and 1 <= int(item) <= len(compare.WORKLOADS):
            engine.append(int(item))
        elif item == "converter":
            lists += [x for x in CONVERTER_LISTS if x not in lists]
        elif item in CONVERTER_LISTS:
            lists.append(item)
        else:
            fail(f"--only: {item} is neither a row number nor a word list nor 'converter'")
    return engine, lists


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="Rows: " + ", ".join(map(str, ENGINE_ROWS)) +
                                 " of bench/compare --list, and the converter on " +
                                 ", ".join(CONVERTER_LISTS) + ".")
    ap.add_argument("--digitword", default=os.path.join(ROOT, "build", "user", "app", "digitword"),
                    help="digitword under test (default: build/user/app/digitword)")
    ap.add_argument("--dict-tool", default=os.path.join(ROOT, "build", "user", "tools", "dict",
                                                        "digitword-dict"),
                    help="digitword-dict under test (default: build/user/tools/dict/digitword-dict)")
    ap.add_argument("--old", help="an older digitword: adds the old side")
    ap.add_argument("--old-dict", help="an older digitword-dict: adds the old side to the converter")
    ap.add_argument("--strong", help="strong yardstick binary (default: build "
                    "../shared/bench/strong_solver.cpp into bench/out)")
    ap.add_argument("--reference", help="reference solver binary, or 'none' (default: build "
                    "../shared/bench/reference_solver.cpp into bench/out)")
    ap.add_argument("--only", help="comma-separated row numbers, word list names, or 'converter'")
    ap.add_argument("--pairs", type=int, default=11, help="rounds of a row (default 11)")
    ap.add_argument("--short-pairs", type=int, default=41,
                    help="rounds of a row whose digitword run is shorter than --short (default 41)")
    ap.add_argument("--short", type=float, default=0.1,
                    help="seconds under which a row counts as short (default 0.1)")
    ap.add_argument("--memory-runs", type=int, default=3,
                    help="runs under GNU time for each peak RSS (default 3)")
    ap.add_argument("--pipe-size", type=int, default=PIPE_SIZE,
                    help="bytes of the pipe each side writes into (default 1 MiB; 0: the "
                    "system's default, 64 KiB on Linux)")
    ap.add_argument("--cap", type=float, default=60.0, help="seconds a run may take (default 60)")
    ap.add_argument("--reference-cap", type=float, default=10.0,
                    help="seconds the reference solver's check run may take (default 10)")
    args = ap.parse_args()
    if args.pairs < 1 or args.short_pairs < 1 or args.memory_runs < 1:
        fail("--pairs, --short-pairs and --memory-runs must be at least 1")

    engine, lists = pick_rows(args.only)
    PIPE[0] = args.pipe_size
    os.makedirs(OUT, exist_ok=True)
    digitword = os.path.abspath(args.digitword)
    for path, option in ((digitword, "--digitword"), (args.old, "--old")):
        if path and not os.access(path, os.X_OK):
            fail(f"{path} is not an executable; build it or give {option} PATH")
    old = os.path.abspath(args.old) if args.old else None
    strong = reference = None
    if engine:
        strong = (os.path.abspath(args.strong) if args.strong else
                  compare.build(compare.STRONG_SOURCE, os.path.join(OUT, "strong_solver")))
        if args.reference != "none":
            reference = (os.path.abspath(args.reference) if args.reference else
                         compare.build(compare.SHARED_SOURCE, os.path.join(OUT, "reference_solver")))
        compare.ensure_data([compare.WORKLOADS[i - 1] for i in engine])
    dict_tool = os.path.abspath(args.dict_tool) if lists else None
    old_dict = os.path.abspath(args.old_dict) if args.old_dict and lists else None
    for path in (dict_tool, old_dict, strong, reference):
        if path and not os.access(path, os.X_OK):
            fail(f"{path} is not an executable")
    gnu_time = compare.ensure_gnu_time()
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    load_before = " ".join(f"{x:.1f}" for x in os.getloadavg())

    rows, notes = [], []
    verdicts = {"strong": [], "floor": [], "sort": [], "old_memory": [], "converter": []}
    for index in engine:
        w = compare.WORKLOADS[index - 1]
        name = w.name.replace(" > null", "")
        print(f"engine_rows: {index} {name}", file=sys.stderr)
        dictionary, phones = os.path.join(DATA, w.dictionary), os.path.join(DATA, w.phones)
        output = os.path.join(OUT, f"floor_{index}.out")
        try:
            with open(output, "wb") as keep:
                mine = run([digitword, dictionary, phones], args.cap, digest=True, keep=keep)
        except BaseException:
            os.remove(output)
            raise
        checks = {"strong": run([strong, dictionary, phones], args.cap, digest=True)}
        if reference:
            checks["reference"] = run([reference, dictionary, phones], args.reference_cap, digest=True)
        if old:
            checks["old"] = run([old, dictionary, phones], args.cap, digest=True)
        same = {}
        for side, r in checks.items():
            if r.timed_out:
                same[side] = "not finished"
            else:
                same[side] = "yes" if (r.digest, r.size) == (mine.digest, mine.size) else "NO"
                if same[side] == "NO":
                    notes.append(f"row {index}: output differs from {side}'s")
            if r.status != 0 and not r.timed_out:
                notes.append(f"row {index}: {side} exited with status {r.status}")
        if mine.status != 0:
            notes.append(f"row {index}: digitword exited with status {mine.status}")
        if mine.size > KEEP_LIMIT:
            notes.append(f"row {index}: the floor copies only the first 2000 MiB of the output")

        sides = [("digitword", [digitword, dictionary, phones]),
                 ("strong", [strong, dictionary, phones]),
                 ("floor", ["sh", "-c", "sort {}; cat {}; cat {}".format(
                     *map(shlex.quote, (dictionary, phones, output)))])]
        if old:
            sides.append(("old", [old, dictionary, phones]))
        if index in GERMAN_LOADS:
            sides.append(("sort", ["sort", dictionary]))
        count = args.short_pairs if mine.wall < args.short else args.pairs
        try:
            walls, statuses, capped = rounds(sides, count, args.cap)
        finally:
            os.remove(output)
        for side in sorted(capped):
            notes.append(f"row {index}: a run of {side} reached the cap of {args.cap:g} s")
        for side, codes in statuses.items():
            if codes - {0} and side not in capped:
                notes.append(f"row {index}: {side} exited with status "
                             f"{', '.join(map(str, sorted(codes - {0})))} in a timed run")
        memory = {side: peak_kib(gnu_time, command, args.memory_runs, args.cap)
                  for side, command in sides if side in ("digitword", "strong", "old")}

        cells = {}
        for side, _ in sides[1:]:
            cells[side], median = ratio_cell(walls, side)
            if median is None:
                continue
            if side == "strong" and median > 1.0:
                verdicts["strong"].append(f"{index} ({median:.2f})")
            if side == "floor" and (mine.size > 0 or index in FLOOR_ALWAYS) and median > 1.5:
                verdicts["floor"].append(f"{index} ({median:.2f})")
            if side == "sort" and median > 1.0:
                verdicts["sort"].append(f"{index} ({median:.2f})")
        if old and memory.get("old") and memory["digitword"] and \
                memory["digitword"] > max(memory["old"] * (1 + MEMORY_SLACK),
                                          memory["old"] + MEMORY_SLACK_KIB):
            verdicts["old_memory"].append(
                f"{index} ({mib(memory['digitword'])} against {mib(memory['old'])} MiB)")
        row = [str(index), name, ms(walls, "digitword"), ms(walls, "strong"), cells["strong"],
               ms(walls, "floor"), cells["floor"]]
        if old:
            row += [ms(walls, "old"), cells["old"]]
        row += [cells.get("sort", "-"), mib(memory["digitword"])]
        if old:
            row.append(mib(memory["old"]))
        row += [mib(memory["strong"]), f"{mine.size:,}", same["strong"]]
        if reference:
            row.append(same["reference"])
        if old:
            row.append(same["old"])
        row.append(str(count))
        rows.append(row)

    converter_rows = []
    for name in lists:
        print(f"engine_rows: converter {name}", file=sys.stderr)
        source = gen_workloads.ensure_word_list(name)
        mine = run([dict_tool, source], args.cap, digest=True)
        if mine.status != 0:
            notes.append(f"converter {name}: digitword-dict exited with status {mine.status}")
        sides = [("digitword-dict", [dict_tool, source]), ("sort -u", ["sort", "-u", source])]
        same = "-"
        if old_dict:
            theirs = run([old_dict, source], args.cap, digest=True)
            same = "yes" if (theirs.digest, theirs.size) == (mine.digest, mine.size) else "NO"
            if same == "NO":
                notes.append(f"converter {name}: output differs from the old digitword-dict's")
            sides.append(("old", [old_dict, source]))
        count = args.short_pairs if mine.wall < args.short else args.pairs
        walls, statuses, capped = rounds(sides, count, args.cap)
        for side in sorted(capped):
            notes.append(f"converter {name}: a run of {side} reached the cap of {args.cap:g} s")
        for side, codes in statuses.items():
            if codes - {0} and side not in capped:
                notes.append(f"converter {name}: {side} exited with status "
                             f"{', '.join(map(str, sorted(codes - {0})))} in a timed run")
        memory = {side: peak_kib(gnu_time, command, args.memory_runs, args.cap)
                  for side, command in sides}
        vs_sort, median = ratio_cell(walls, "sort -u", "digitword-dict")
        if median is not None and median > 1.0:
            verdicts["converter"].append(f"{name} ({median:.2f})")
        row = [name, ms(walls, "digitword-dict"), ms(walls, "sort -u"), vs_sort]
        if old_dict:
            row += [ms(walls, "old"), ratio_cell(walls, "old", "digitword-dict")[0]]
        row += [mib(memory["digitword-dict"])]
        if old_dict:
            row.append(mib(memory["old"]))
        row += [mib(memory["sort -u"]), f"{mine.size:,}"]
        if old_dict:
            row.append(same)
        row.append(str(count))
        converter_rows.append(row)

    load_after = " ".join(f"{x:.1f}" for x in os.getloadavg())
    locale = os.environ.get("LC_ALL") or os.environ.get("LC_COLLATE") or os.environ.get("LANG") or "C"
    print(f"digitword: {os.path.relpath(digitword, ROOT)}" + (f"; old: {old}" if old else ""))
    print(f"{started}, {os.cpu_count()} cores, load average {load_before} at the start and "
          f"{load_after} at the end; sort's locale {locale}")
    print("Wall time medians in ms; ratios are digitword / side, the median of the rounds' pairs "
          "[min-max]; peak RSS in MiB (GNU time %M, median of "
          f"{args.memory_runs}).")
    if rows:
        header = ["#", "workload", "digitword ms", "strong ms", "digitword / strong", "floor ms",
                  "digitword / floor"]
        if old:
            header += ["old ms", "digitword / old"]
        header += ["digitword / sort", "peak MiB: digitword"]
        if old:
            header.append("old")
        header += ["strong", "output bytes", "same as strong"]
        if reference:
            header.append("reference")
        if old:
            header.append("old")
        header.append("pairs")
        print()
        print(table(header, rows))
    if converter_rows:
        header = ["list", "digitword-dict ms", "sort -u ms", "digitword-dict / sort -u"]
        if old_dict:
            header += ["old ms", "digitword-dict / old"]
        header += ["peak MiB: digitword-dict"]
        if old_dict:
            header.append("old")
        header += ["sort -u", "output bytes"]
        if old_dict:
            header.append("same as old")
        header.append("pairs")
        print()
        print(table(header, converter_rows, 0))

    print()
    print("Targets (medians):")

    def verdict(label, chosen, failing):
        if not chosen:
            return
        print(f"- {label}: " + ("met" if not failing else "not met on " + ", ".join(failing)))

    verdict("<= 1.0 x strong on every row", engine, verdicts["strong"])
    verdict("<= 1.5 x floor on every row that prints and on the dead-end chain", engine,
            verdicts["floor"])
    verdict("German load <= 1.0 x sort", [i for i in engine if i in GERMAN_LOADS], verdicts["sort"])
    verdict("converter default <= 1.0 x sort -u", lists, verdicts["converter"])
    if old:
        verdict(f"peak memory of digitword at most old's (beyond {MEMORY_SLACK:.0%} or "
                f"{MEMORY_SLACK_KIB} KiB, the spread of one binary's runs) on every row", engine,
                verdicts["old_memory"])
    for note in notes:
        print(f"note: {note}")
    sys.exit(1 if any("differs" in n or "status" in n for n in notes) else 0)


if __name__ == "__main__":
    main()
