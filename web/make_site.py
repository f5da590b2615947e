#!/usr/bin/env python3
"""Puts the browser game's site together: the page files of web/site, the app icons (drawn
here), and a service worker that caches every file of the site under a name made from their
contents, so a new build replaces the old copy as a whole.

    make_site.py PAGE_DIR SITE_DIR    (SITE_DIR already holds kerbside.js/.wasm/.data)
"""
import hashlib
import json
import math
import shutil
import struct
import sys
import zlib
from pathlib import Path


def png(path, size, pixel):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(pixel(x / size, y / size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    path.write_bytes(data)


def rounded(u, v, x0, y0, x1, y1, r):
    """Inside the rectangle with rounded corners of radius r."""
    cx = min(max(u, x0 + r), x1 - r)
    cy = min(max(v, y0 + r), y1 - r)
    return (u - cx) ** 2 + (v - cy) ** 2 <= r * r and x0 <= u <= x1 and y0 <= v <= y1


def icon(u, v):
    """A yellow bus seen from the side on the game's blue, kerb and road below, all inside the
    middle 80% so that masks of any shape keep it whole."""
    sky = (29, 95, 168, 255)
    if v > 0.72:
        return (70, 74, 82, 255) if v > 0.76 else (200, 200, 196, 255)  # road, kerb
    for wx in (0.33, 0.67):  # wheels over everything below the body
        d = math.hypot(u - wx, v - 0.66)
        if d < 0.075:
            return (40, 40, 44, 255) if d > 0.035 else (170, 170, 176, 255)
    if rounded(u, v, 0.14, 0.28, 0.86, 0.66, 0.06):
        if rounded(u, v, 0.2, 0.34, 0.8, 0.46, 0.02):  # windows, split by pillars
            return (24, 40, 60, 255) if (u - 0.2) % 0.15 < 0.13 else (245, 190, 30, 255)
        if 0.52 < v < 0.55:
            return (200, 60, 40, 255)  # the stripe
        return (245, 190, 30, 255)
    return sky


def main():
    page, site = Path(sys.argv[1]), Path(sys.argv[2])
    site.mkdir(parents=True, exist_ok=True)
    for f in page.iterdir():
        if f.is_file():
            shutil.copyfile(f, site / f.name)
    for size in (192, 512):
        target = site / f"icon-{size}.png"
        if not target.exists() or target.stat().st_mtime < Path(__file__).stat().st_mtime:
            png(target, size, icon)
    files = sorted(p.name for p in site.iterdir() if p.is_file() and p.name != "sw.js")
    digest = hashlib.sha256()
    for name in files:
        digest.update(name.encode() + b"\0" + (site / name).read_bytes())
    worker = (page.parent / "sw.js").read_text()
    worker = worker.replace("CACHE_NAME", json.dumps("kerbside-" + digest.hexdigest()[:16]))
    worker = worker.replace("SITE_FILES", json.dumps(["./"] + files))
    (site / "sw.js").write_text(worker)


if __name__ == "__main__":
    main()
