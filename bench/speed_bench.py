#!/usr/bin/python3
"""Big feeds, big selections, big values: every figure in one run, each printed with the
baseline it is judged against and their ratio. Programs compared with each other run
alternately, and each figure is the median of --runs runs (at least 5).

Usage: speed_bench.py BUILD_BIN_DIR [--runs N]

Rows:
  select all, idle pass, Items > Copy / Paste / Delete of all items of a 10 000 and a
  100 000-item feed: timed inside the editor (bench_window items, processor time), against
  the time the editor takes to open and paint that feed in the same process;
  post of one edited item in a 100 000-item feed, its row moved among rows shown before and
  among rows not shown before: against the 2 ms target;
  open a feed with one 10 MB description / one 20 MB attribute: the whole editor process
  (bench_window open) against the whole `quillcast-cli check` process, time and peak memory,
  also with the editor's constant (the same process on a one-item feed) taken off;
  `quillcast-cli rewrite` of 100 000 items against pugixml's load_file + save_file, on the
  podcast feed and on a feed with one line per item and escaped 60-word descriptions."""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd):
    """Processor seconds (user + system), peak resident MiB, standard output and wall seconds
    of one whole process. The processor time is the figure: on a shared machine the wall
    clock mostly measures the other processes."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"failed ({status}): {' '.join(cmd)}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, out, wall


def alternate(commands, runs):
    """Runs the commands one after the other, `runs` rounds; per command the median wall time,
    median peak memory and the outputs."""
    results = {name: ([], [], [], []) for name in commands}
    for _ in range(runs):
        for name, cmd in commands.items():
            cpu, rss, out, wall = run(cmd)
            results[name][0].append(cpu)
            results[name][1].append(rss)
            results[name][2].append(out)
            results[name][3].append(wall)
    return {name: (statistics.median(c), statistics.median(m), outs, statistics.median(w))
            for name, (c, m, outs, w) in results.items()}


def figures(outputs):
    """Median of each "name value" figure over the outputs of several runs."""
    values = {}
    for out in outputs:
        for line in out.strip().splitlines():
            name, value = line.split()
            values.setdefault(name, []).append(float(value))
    return {name: statistics.median(v) for name, v in values.items()}


def make(tmp, shape, n):
    path = os.path.join(tmp, f"{shape}-{n}.xml")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_feed.py"), shape, str(n), path],
                   check=True)
    return path


ROWS = []


def row(work, value, unit, baseline, base_unit, ratio, target):
    ROWS.append((work, f"{value:.4g} {unit}", f"{baseline:.4g} {base_unit}", f"{ratio:.2f}",
                 target))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    runs = max(5, args.runs)
    window = os.path.join(args.bin, "bench_window")
    cli = os.path.join(args.bin, "quillcast-cli")
    floor = os.path.join(args.bin, "pugixml_baseline")
    with tempfile.TemporaryDirectory() as tmp:
        # Item commands inside the editor.
        for n in (10000, 100000):
            feed = make(tmp, "podcast", n)
            f = figures(alternate({"items": [window, "items", feed]}, runs)["items"][2])
            label = f"{n:,}".replace(",", " ")
            if n == 10000:
                row(f"select all {label} items", f["select_all"], "s", 0.1, "s (target)",
                    f["select_all"] / 0.1, "<= 1")
            row(f"idle pass, {label} selected", f["idle_pass_median"] * 1e3, "ms", f["open"] * 1e3,
                "ms (open)", f["idle_pass_median"] / f["open"], "O(1)")
            for command in ("copy", "paste", "delete"):
                row(f"Items > {command.capitalize()} of {label} items", f[command], "s", f["open"],
                    "s (open)", f[command] / f["open"], "<= 3")
            if n == 100000:
                row(f"post of one edited item, {label} items", f["post_median"] * 1e3, "ms", 2.0,
                    "ms (target)", f["post_median"] * 1e3 / 2.0, "<= 1")
                row("  moved among rows not shown before", f["post_afar_median"] * 1e3, "ms", 2.0,
                    "ms (target)", f["post_afar_median"] * 1e3 / 2.0, "<= 1")

        # Opening one huge value: the editor's whole process against check's.
        tiny = make(tmp, "podcast", 1)
        for shape, size, label in (("description", 10 * 2**20, "one 10 MB description"),
                                   ("attribute", 20 * 2**20, "one 20 MB attribute")):
            feed = make(tmp, shape, size)
            r = alternate({"editor": [window, "open", feed], "check": [cli, "check", feed],
                           "empty": [window, "open", tiny]}, runs)
            (et, em, _, ew), (ct, cm, _, cw), (wt, wm, _, _) = r["editor"], r["check"], r["empty"]
            row(f"open {label}: time", et, "s", ct, "s (check)", et / ct, "<= 3 + window")
            row(f"  wall clock, shared machine", ew, "s", cw, "s (check)", ew / cw, "")
            row(f"  less the window's own {wt:.3f} s", et - wt, "s", ct, "s (check)",
                (et - wt) / ct, "<= 3")
            row(f"open {label}: memory", em, "MiB", cm, "MiB (check)", em / cm, "<= 2 + window")
            row(f"  less the window's own {wm:.0f} MiB", em - wm, "MiB", cm, "MiB (check)",
                (em - wm) / cm, "<= 2")

        # Rewriting against pugixml's floor.
        for shape, label in (("podcast", "bench feed"), ("flat", "one line per item")):
            feed = make(tmp, shape, 100000)
            out = os.path.join(tmp, "out.xml")
            r = alternate({"rewrite": [cli, "rewrite", feed, out],
                           "floor": [floor, feed, os.path.join(tmp, "floor.xml")]}, runs)
            (rt, rm, _, rw), (ft, fm, _, fw) = r["rewrite"], r["floor"]
            size = os.path.getsize(feed) / 2**20
            row(f"rewrite 100 000 items, {label} ({size:.0f} MiB): time", rt, "s", ft, "s (pugixml)",
                rt / ft, "<= 1.5")
            row("  wall clock, shared machine", rw, "s", fw, "s (pugixml)", rw / fw, "")
            row(f"rewrite 100 000 items, {label}: memory", rm, "MiB", fm, "MiB (pugixml)", rm / fm,
                "<= 1.2")

    print(f"medians of {runs} runs; programs compared run alternately; times are processor "
          "time (user + system; inside the editor, of the process while the step runs) unless "
          "marked wall clock\n")
    print("| work | figure | baseline | ratio | target ratio |")
    print("|---|---|---|---|---|")
    for r in ROWS:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
