#!/usr/bin/python3
"""Times `quillcast-cli rewrite` against pugixml loading and saving the same file with its
defaults (the floor), and against feedparser reading it, all in one run on the same machine.
The programs compared run alternately; each figure is the median of --runs runs (at least 5):
processor time (user + system; on a shared machine the wall clock mostly measures the other
processes) and peak resident memory.

Usage: rewrite_bench.py BUILD_BIN_DIR [--runs N] [--before OTHER_QUILLCAST_CLI]

  --before  also runs another build of quillcast-cli in the same rounds, so that a change is
            measured side by side with what it replaces

Rows: 1 000, 10 000 and 100 000 items of the podcast feed, and 100 000 items of a feed with one
line per item and escaped 60-word descriptions. Targets at 100 000 items: at most 1.5 times the
floor's time and 1.2 times its memory, on both shapes."""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TIME_TARGET = 1.5
MEMORY_TARGET = 1.2


def run(cmd):
    """Processor seconds, peak resident MiB and wall seconds of one whole process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"failed ({status}): {' '.join(cmd)}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, wall


def alternate(commands, runs):
    """Runs the commands one after the other, `runs` rounds; per command the median processor
    time, peak memory and wall time."""
    results = {name: [] for name in commands}
    for _ in range(runs):
        for name, cmd in commands.items():
            results[name].append(run(cmd))
    return {name: tuple(statistics.median(r[i] for r in rs) for i in range(3))
            for name, rs in results.items()}


def make(tmp, shape, n):
    path = os.path.join(tmp, f"{shape}-{n}.xml")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_feed.py"), shape, str(n), path],
                   check=True)
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--before")
    args = ap.parse_args()
    runs = max(5, args.runs)
    cli = os.path.join(args.bin, "quillcast-cli")
    floor = os.path.join(args.bin, "pugixml_baseline")
    rows = []
    feedparser = None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.xml")
        for shape, n in (("podcast", 1000), ("podcast", 10000), ("podcast", 100000),
                         ("flat", 100000)):
            feed = make(tmp, shape, n)
            commands = {"rewrite": [cli, "rewrite", feed, out],
                        "floor": [floor, feed, os.path.join(tmp, "floor.xml")]}
            if args.before:
                commands["before"] = [args.before, "rewrite", feed, out]
            rows.append((shape, n, os.path.getsize(feed) / 2**20, alternate(commands, runs)))
            if shape == "podcast" and n == 10000:
                feedparser = alternate({"feedparser": ["/usr/bin/python3",
                                                       os.path.join(HERE, "feedparser_read.py"),
                                                       feed]}, 1)["feedparser"][2]

    print(f"medians of {runs} runs, programs run alternately; time is processor time "
          "(user + system)\n")
    before = " | before s | before MiB" if args.before else ""
    print(f"| feed | items | file MiB | rewrite s | pugixml s | time ratio | rewrite MiB "
          f"| pugixml MiB | memory ratio{before} |")
    print("|---|---|---|---|---|---|---|---|---|" + ("---|---|" if args.before else ""))
    for shape, n, size, r in rows:
        (t, m, _), (bt, bm, _) = r["rewrite"], r["floor"]
        extra = f" | {r['before'][0]:.3f} | {r['before'][1]:.0f}" if args.before else ""
        print(f"| {shape} | {n} | {size:.1f} | {t:.3f} | {bt:.3f} | {t / bt:.2f} | {m:.0f} | "
              f"{bm:.0f} | {m / bm:.2f}{extra} |")
    r10 = next(r for shape, n, _, r in rows if n == 10000)
    print(f"\nfeedparser reads 10 000 items in {feedparser:.2f} s (wall clock); the rewrite takes "
          f"{r10['rewrite'][2]:.3f} s: {feedparser / r10['rewrite'][2]:.0f} times faster "
          f"(pugixml alone: {feedparser / r10['floor'][2]:.0f} times)")
    for shape, n, _, r in rows:
        if n != 100000:
            continue
        (t, m, _), (bt, bm, _) = r["rewrite"], r["floor"]
        print(f"100 000 items, {shape}: within {TIME_TARGET} times pugixml's time:",
              "yes" if t <= TIME_TARGET * bt else "NO",
              f"- within {MEMORY_TARGET} times its memory:",
              "yes" if m <= MEMORY_TARGET * bm else "NO")
    print("50 times faster than feedparser:",
          "yes" if feedparser >= 50 * r10["rewrite"][2] else "NO")


if __name__ == "__main__":
    main()
