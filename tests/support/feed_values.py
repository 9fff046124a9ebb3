#!/usr/bin/python3
"""Prints what feedparser sees in a feed, one "path=value" line per value, in a stable order.

Usage: feed_values.py FILE
"""
import sys

import feedparser


def walk(prefix, value):
    if isinstance(value, dict):
        for key in sorted(value):
            walk(f"{prefix}.{key}", value[key])
    elif isinstance(value, (list, tuple)):
        for index, item in enumerate(value):
            walk(f"{prefix}[{index}]", item)
    else:
        print(f"{prefix}={value!r}")


if __name__ == "__main__":
    parsed = feedparser.parse(sys.argv[1])
    print(f"bozo={parsed.bozo}")
    walk("feed", parsed.feed)
    walk("entries", parsed.entries)
