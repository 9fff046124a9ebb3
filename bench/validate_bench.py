#!/usr/bin/python3
"""Times `quillcast-cli validate` against `quillcast-cli check` of the same feed, alternating
runs, medians over the runs, for each feed shape: "podcast" (itunes tags, enclosures, few
findings) and "flat" (a finding or two at every item, so the lines of a hundred thousand
findings are placed and printed). validate reads the file as check does and then validates it,
so the validation itself costs (validate - check); the target is a ratio of that to check of at
most 1. Wall time and processor time (user + system of the run) are both given: on a shared
machine the second varies less. validate leaves its last feed to the end of the process, as
rewrite does, where check takes it apart; bench_validate, run after, measures the validation
alone in one process, beside the open it follows.

Usage: validate_bench.py BUILD_BIN_DIR [--items N] [--runs N] [--shape podcast|flat|both]"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def once(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) not in (0, 1):
        raise SystemExit(f"failed: {' '.join(cmd)}")
    return elapsed, usage.ru_utime + usage.ru_stime


def measure(cli, feed, runs):
    check, validate = [], []
    for _ in range(runs):
        check.append(once([cli, "check", feed]))
        validate.append(once([cli, "validate", feed]))
    median = lambda runs, k: statistics.median(r[k] for r in runs)
    return [(median(check, k), median(validate, k)) for k in (0, 1)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--items", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--shape", choices=("podcast", "flat", "both"), default="both")
    args = ap.parse_args()
    runs = max(5, args.runs)
    cli = os.path.join(args.bin, "quillcast-cli")
    shapes = ("podcast", "flat") if args.shape == "both" else (args.shape,)
    with tempfile.TemporaryDirectory() as tmp:
        for shape in shapes:
            feed = os.path.join(tmp, f"{shape}.xml")
            subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_feed.py"), shape,
                            str(args.items), feed], check=True)
            (check, validate), (check_cpu, validate_cpu) = measure(cli, feed, runs)
            print(f"{shape}: {args.items} items, {os.path.getsize(feed) / 2**20:.1f} MiB, "
                  f"{runs} runs alternating (medians)")
            print("                           wall      processor")
            print(f"quillcast-cli check     {check * 1000:7.0f} ms  {check_cpu * 1000:7.0f} ms")
            print(f"quillcast-cli validate  {validate * 1000:7.0f} ms  {validate_cpu * 1000:7.0f} ms")
            print(f"validate / check        {validate / check:7.2f}     "
                  f"{validate_cpu / check_cpu:7.2f}")
            print(f"validation alone        {(validate - check) / check:7.2f}     "
                  f"{(validate_cpu - check_cpu) / check_cpu:7.2f}   (validate - check) / check")
            subprocess.run([os.path.join(args.bin, "bench_validate"), feed, str(runs)], check=True)
            print()


if __name__ == "__main__":
    main()
