#!/usr/bin/env python3
"""Writes a tiny TrueType font for the seed corpus of truetype_font_fuzz: a
space, a square 'A', a triangle 'B', a ring 'O' (two contours with curves) and
the missing-glyph mark 0x25AF, with only the tables a face needs. The
corpus's five_glyphs.ttf is its output after the size byte 0x0F (16 pixels).

With --absurd-metrics the header claims a line gap, a widest advance and a
bounding box of tens of thousands of units around the same small glyphs: the
corpus's absurd_metrics.ttf, after the size byte 0x2F (48 pixels)."""
import struct
import sys

UNITS = 1000


def simple_glyph(contours):
    """contours: lists of (x, y, on_curve)."""
    if not contours:
        return b""
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    ends, n = [], 0
    for c in contours:
        n += len(c)
        ends.append(n - 1)
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    out += b"".join(struct.pack(">H", e) for e in ends)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes(1 if p[2] else 0 for p in points)
    px = py = 0
    dx, dy = b"", b""
    for x, y, _ in points:
        dx += struct.pack(">h", x - px)
        dy += struct.pack(">h", y - py)
        px, py = x, y
    out += dx + dy
    if len(out) % 2:
        out += b"\0"
    return out


def square(l, b, r, t):
    return [(l, b, 1), (l, t, 1), (r, t, 1), (r, b, 1)]


def ring(cx, cy, r):
    pts = []
    for (x, y, on) in [(1, 0, 1), (1, 1, 0), (0, 1, 1), (-1, 1, 0), (-1, 0, 1), (-1, -1, 0), (0, -1, 1), (1, -1, 0)]:
        pts.append((cx + x * r, cy + y * r, on))
    return pts


# glyph 0 .notdef, then the mapped ones: (character, advance, contours)
glyphs = [(None, 500, [square(50, 0, 450, 700)]),
          (0x20, 300, []),
          (0x41, 700, [square(50, 0, 650, 700)]),
          (0x42, 650, [[(50, 0, 1), (325, 700, 1), (600, 0, 1)]]),
          (0x4F, 800, [ring(400, 350, 350), list(reversed(ring(400, 350, 200)))]),
          (0x25AF, 600, [square(100, -100, 500, 750)])]

glyf, loca = b"", []
for _, _, contours in glyphs:
    loca.append(len(glyf))
    glyf += simple_glyph(contours)
loca.append(len(glyf))
loca_bytes = b"".join(struct.pack(">H", o // 2) for o in loca)
hmtx = b"".join(struct.pack(">Hh", adv, 0) for _, adv, _ in glyphs)
max_points = max((sum(len(c) for c in cs) for _, _, cs in glyphs), default=0)
max_contours = max((len(cs) for _, _, cs in glyphs), default=0)

absurd = "--absurd-metrics" in sys.argv[1:]
box = (-32768, -32768, 32767, 32767) if absurd else (0, -100, 800, 750)
line_gap, widest = (30000, 32767) if absurd else (0, 800)
head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS, 0, 0,
                   *box, 0, 8, 2, 0, 0)
hhea = struct.pack(">Ihhh" + "H" + "hhh" + "hhh" + "hhhh" + "hH", 0x00010000, 800, -200, line_gap, widest, 0, 0,
                   800, 1, 0, 0, 0, 0, 0, 0, 0, len(glyphs))
maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), max_points, max_contours, 0, 0, 2, 0, 0, 0, 0,
                   0, 0, 0, 0)

segments = sorted((c, i) for i, (c, _, _) in enumerate(glyphs) if c is not None)
seg_count = len(segments) + 1
ends = [c for c, _ in segments] + [0xFFFF]
starts = [c for c, _ in segments] + [0xFFFF]
deltas = [(g - c) % 65536 for c, g in segments] + [1]
search = 2 * (1 << (seg_count.bit_length() - 1))
sub = struct.pack(">HHHHHHH", 4, 0, 0, seg_count * 2, search, seg_count.bit_length() - 1, seg_count * 2 - search)
sub += b"".join(struct.pack(">H", e) for e in ends) + b"\0\0"
sub += b"".join(struct.pack(">H", s) for s in starts)
sub += b"".join(struct.pack(">H", d) for d in deltas)
sub += b"\0\0" * seg_count
sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca_bytes,
          b"maxp": maxp, b"post": post}
n = len(tables)
search = 16 * (1 << (n.bit_length() - 1))
out = struct.pack(">IHHHH", 0x00010000, n, search, n.bit_length() - 1, n * 16 - search)
offset = 12 + 16 * n
body = b""
for tag in sorted(tables):
    data = tables[tag]
    padded = data + b"\0" * (-len(data) % 4)
    checksum = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
    out += struct.pack(">4sIII", tag, checksum, offset + len(body), len(data))
    body += padded
sys.stdout.buffer.write(out + body)
