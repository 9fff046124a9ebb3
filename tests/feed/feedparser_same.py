#!/usr/bin/python3
"""Exit 0 when feedparser sees the same feed in both files; else print what differs.

Usage: feedparser_same.py BEFORE AFTER
Items are compared as a multiset; empty values carry nothing, as writing leaves them out.
"""
import json
import sys
import warnings

warnings.filterwarnings("ignore")
import feedparser  # noqa: E402

IGNORED = {"bozo", "bozo_exception", "encoding", "headers", "href", "status", "namespaces",
           "version", "generator_detail"}


def canon(value):
    if isinstance(value, dict):
        return {k: canon(v) for k, v in sorted(value.items())
                if k not in IGNORED and v not in ("", None, [], {})}
    if isinstance(value, (list, tuple)):
        return [canon(v) for v in value]
    if hasattr(value, "tm_year"):
        return list(value)[:6]
    return value


def view(path):
    parsed = feedparser.parse(path)
    return {"bozo": bool(parsed.bozo), "feed": canon(dict(parsed.feed)),
            "entries": sorted(json.dumps(canon(dict(e)), sort_keys=True, default=str)
                              for e in parsed.entries)}


before, after = view(sys.argv[1]), view(sys.argv[2])
if before["entries"] and before == after:
    sys.exit(0)
print(json.dumps(before, sort_keys=True, default=str))
print(json.dumps(after, sort_keys=True, default=str))
sys.exit(1)
