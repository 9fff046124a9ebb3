#!/usr/bin/python3
"""Times `quillcast-cli validate` against `quillcast-cli check` of the same feed, alternating
runs, medians over the runs. validate reads the file as check does and then validates it, so
the validation itself costs (validate - check); the target is a ratio of that to check of at
most 1. Also runs bench_validate, which measures the same in one process.

Usage: validate_bench.py BUILD_BIN_DIR [--items N] [--runs N]"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def once(cmd):
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if proc.returncode not in (0, 1):
        raise SystemExit(f"failed: {' '.join(cmd)}")
    return elapsed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--items", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()
    runs = max(5, args.runs)
    cli = os.path.join(args.bin, "quillcast-cli")
    with tempfile.TemporaryDirectory() as tmp:
        feed = os.path.join(tmp, "feed.xml")
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_feed.py"), str(args.items),
                        feed], check=True)
        check, validate = [], []
        for _ in range(runs):
            check.append(once([cli, "check", feed]))
            validate.append(once([cli, "validate", feed]))
        c, v = statistics.median(check), statistics.median(validate)
        print(f"{args.items} items, {os.path.getsize(feed) / 2**20:.1f} MiB, {runs} runs "
              f"alternating (medians)")
        print(f"quillcast-cli check     {c * 1000:8.0f} ms")
        print(f"quillcast-cli validate  {v * 1000:8.0f} ms")
        print(f"validation alone        {(v - c) * 1000:8.0f} ms   ratio to check {(v - c) / c:.2f}")
        subprocess.run([os.path.join(args.bin, "bench_validate"), feed, str(runs)], check=True)


if __name__ == "__main__":
    main()
