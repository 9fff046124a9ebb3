#!/usr/bin/python3
"""Writes a feed for the benchmarks. Usage: make_feed.py [SHAPE] N OUT

Shapes:
  podcast (default)  a realistic podcast feed with N items: enclosure, guid, category, date
                     and one extension element per item, indented, one element a line
  flat               N items, each on one line, with 60-word descriptions full of escaped
                     markup
  description        one item whose description is N bytes of escaped text
  attribute          one item whose enclosure url is an attribute value of N bytes"""
import random
import sys
from datetime import datetime, timedelta, timezone
from email.utils import format_datetime

WORDS = ("news tech garden coffee history science music travel code design health story "
         "weekly interview review guide notes deep dive season finale bonus live").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize()


def header(f):
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    f.write('<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd">\n')
    f.write("  <channel>\n")
    f.write("    <title>The Benchmark Hour</title>\n")
    f.write("    <link>https://podcast.example.org/</link>\n")
    f.write("    <description>Conversations about everything &amp; nothing.</description>\n")
    f.write("    <language>en-us</language>\n")
    f.write("    <itunes:author>Orvel Studios</itunes:author>\n")


def footer(f):
    f.write("  </channel>\n</rss>\n")


def podcast(f, count, rng, start):
    for i in range(count):
        when = start + timedelta(minutes=rng.randrange(0, 20 * 365 * 24 * 60))
        f.write("    <item>\n")
        f.write(f"      <title>Episode {i}: {sentence(rng, 4)}</title>\n")
        f.write(f"      <link>https://podcast.example.org/episodes/{i}</link>\n")
        f.write(f"      <description>{sentence(rng, 30)} &lt;b&gt;Show notes&lt;/b&gt;.</description>\n")
        f.write(f"      <category>{rng.choice(WORDS)}</category>\n")
        f.write(f'      <enclosure url="https://cdn.example.org/audio/{i}.mp3" '
                f'length="{rng.randrange(10**6, 3 * 10**9)}" type="audio/mpeg"/>\n')
        f.write(f"      <pubDate>{format_datetime(when, usegmt=True)}</pubDate>\n")
        f.write(f'      <guid isPermaLink="false">podcast-example-{i}</guid>\n')
        f.write(f"      <itunes:duration>{rng.randrange(10, 90)}:{rng.randrange(60):02d}</itunes:duration>\n")
        f.write("    </item>\n")


def flat(f, count, rng, start):
    for i in range(count):
        when = start + timedelta(minutes=rng.randrange(0, 20 * 365 * 24 * 60))
        words = [rng.choice(WORDS) for _ in range(60)]
        for k in range(0, 60, 10):
            words[k] = f"&lt;p&gt;{words[k]}"
            words[k + 9] = f"{words[k + 9]}&lt;/p&gt;"
        f.write(f"<item><title>Post {i} &amp; more</title>"
                f"<link>https://blog.example.org/{i}</link>"
                f"<description>{' '.join(words)}</description>"
                f"<pubDate>{format_datetime(when, usegmt=True)}</pubDate>"
                f"<guid>https://blog.example.org/{i}</guid></item>\n")


def long_text(size, rng):
    parts, total = [], 0
    while total < size:
        part = f"{sentence(rng, 12)} &lt;i&gt;{rng.choice(WORDS)}&lt;/i&gt;. "
        parts.append(part)
        total += len(part)
    return "".join(parts)[:size].rsplit(" ", 1)[0]


def one_long_item(f, size, rng, where):
    text = long_text(size, rng)
    f.write("    <item>\n      <title>The long one</title>\n")
    if where == "description":
        f.write(f"      <description>{text}</description>\n")
    else:
        url = "https://cdn.example.org/" + long_text(size * 2, rng).replace("&lt;", "").replace(
            "&gt;", "").replace(" ", "-")[:size]
        f.write(f'      <enclosure url="{url}" length="1" type="audio/mpeg"/>\n')
    f.write("      <pubDate>Mon, 05 Jan 2004 13:45:07 GMT</pubDate>\n    </item>\n")


def main():
    args = sys.argv[1:]
    shape = args.pop(0) if len(args) == 3 else "podcast"
    count, out = int(args[0]), args[1]
    rng = random.Random(20261211)
    start = datetime(2005, 1, 1, tzinfo=timezone.utc)
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        header(f)
        if shape == "podcast":
            podcast(f, count, rng, start)
        elif shape == "flat":
            flat(f, count, rng, start)
        elif shape in ("description", "attribute"):
            one_long_item(f, count, rng, shape)
        else:
            raise SystemExit(f"unknown shape: {shape}")
        footer(f)


if __name__ == "__main__":
    main()
