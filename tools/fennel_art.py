#!/usr/bin/env python3
"""Draws the sprites and the tile sheet of Fennel Road as PNG files.

    tools/fennel_art.py game/sprites

The pictures are plain shapes in flat colours; sizes, frame counts and the
opaque extents that become the collision boxes follow the game's resource
table. Run it again after changing a picture and commit the files it writes.
"""
import math
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills [x0, x1) x [y0, y1)."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = c

    def ellipse(self, cx, cy, rx, ry, c):
        for y in range(self.h):
            for x in range(self.w):
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.px[y][x] = c

    def outline(self, c):
        """A one-pixel border inside the image."""
        self.rect(0, 0, self.w, 1, c)
        self.rect(0, self.h - 1, self.w, self.h, c)
        self.rect(0, 0, 1, self.h, c)
        self.rect(self.w - 1, 0, self.w, self.h, c)

    def save(self, path):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)
        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
GREY = (200, 200, 200, 255)


def rgb(hexcode, a=255):
    return (int(hexcode[0:2], 16), int(hexcode[2:4], 16), int(hexcode[4:6], 16), a)


def simple(out, name, w, h, draw):
    c = Canvas(w, h)
    draw(c)
    c.save(os.path.join(out, name + ".png"))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "game/sprites"
    os.makedirs(out, exist_ok=True)

    def box(c):
        c.rect(0, 0, 128, 128, rgb("c08040"))
        c.outline(BLACK)
    simple(out, "spr_placeholder_box", 128, 128, box)

    def wall(colour):
        def draw(c):
            c.rect(0, 0, 32, 32, colour)
            c.outline(rgb("303030"))
        return draw
    simple(out, "spr_wall", 32, 32, wall(rgb("808080")))
    simple(out, "spr_wall_red", 32, 32, wall(rgb("c03030")))

    # The enemies' parts are drawn white or grey so that the colour they are
    # drawn with tints them.
    simple(out, "spr_eyebrows", 35, 6, lambda c: (c.rect(0, 0, 14, 6, WHITE), c.rect(21, 0, 35, 6, WHITE)))

    def eyes(c):
        c.ellipse(9, 6, 9, 6, WHITE)
        c.ellipse(27, 6, 9, 6, WHITE)
    simple(out, "spr_eyes", 36, 12, eyes)

    for frame in range(5):
        c = Canvas(64, 55)
        if frame == 0:
            c.ellipse(32, 18, 30, 16, WHITE)
        elif frame == 1:
            c.ellipse(32, 14, 28, 12, WHITE)
            c.rect(4, 14, 12, 50, WHITE)
            c.rect(52, 14, 60, 50, WHITE)
        elif frame == 2:
            for k in range(7):
                c.ellipse(8 + k * 8, 10, 6, 8, WHITE)
        elif frame == 3:
            c.ellipse(32, 8, 14, 8, WHITE)
            c.ellipse(32, 20, 26, 8, WHITE)
        else:
            c.ellipse(32, 22, 32, 20, WHITE)
            c.rect(0, 22, 64, 55, (0, 0, 0, 0))
            c.rect(0, 22, 8, 55, WHITE)
            c.rect(56, 22, 64, 55, WHITE)
        c.save(os.path.join(out, "spr_hair_%d.png" % frame))

    simple(out, "spr_head", 56, 45, lambda c: c.ellipse(28, 22.5, 28, 22.5, WHITE))
    simple(out, "spr_left_fist", 11, 10, lambda c: c.ellipse(5.5, 5, 5.5, 5, WHITE))
    simple(out, "spr_right_fist", 11, 10, lambda c: c.ellipse(5.5, 5, 5.5, 5, WHITE))

    mouths = [lambda c: c.rect(0, 1, 18, 4, WHITE),
              lambda c: c.ellipse(9, 2.5, 9, 2.5, WHITE),
              lambda c: (c.rect(0, 0, 3, 3, WHITE), c.rect(3, 2, 15, 5, WHITE), c.rect(15, 0, 18, 3, WHITE))]
    for frame, draw in enumerate(mouths):
        simple(out, "spr_mouth_%d" % frame, 18, 5, draw)
    noses = [lambda c: c.ellipse(5, 2.5, 5, 2.5, GREY),
             lambda c: c.rect(2, 0, 8, 5, GREY),
             lambda c: (c.rect(4, 0, 6, 3, GREY), c.rect(0, 3, 10, 5, GREY))]
    for frame, draw in enumerate(noses):
        simple(out, "spr_nose_%d" % frame, 10, 5, draw)

    def pants(c):
        c.rect(0, 0, 30, 6, WHITE)
        c.rect(0, 6, 13, 14, WHITE)
        c.rect(17, 6, 30, 14, WHITE)
    simple(out, "spr_pants", 30, 14, pants)
    simple(out, "spr_pupils", 29, 5, lambda c: (c.rect(2, 0, 7, 5, WHITE), c.rect(22, 0, 27, 5, WHITE)))
    simple(out, "spr_shirt", 30, 13, lambda c: (c.rect(0, 0, 30, 13, WHITE), c.rect(12, 0, 18, 3, GREY)))

    def snareball(c):
        c.ellipse(14.5, 14.5, 14.5, 14.5, rgb("e0e0e0"))
        c.rect(13, 0, 16, 29, rgb("606060"))
        c.rect(0, 13, 29, 16, rgb("606060"))
    simple(out, "spr_snareball", 29, 29, snareball)
    simple(out, "spr_shadow", 29, 8, lambda c: c.ellipse(14.5, 4, 14.5, 4, (0, 0, 0, 160)))

    def textbox(c):
        c.rect(0, 0, 743, 86, rgb("f8f0d8"))
        c.rect(0, 0, 743, 4, rgb("6a4a2a"))
        c.rect(0, 82, 743, 86, rgb("6a4a2a"))
        c.rect(0, 0, 4, 86, rgb("6a4a2a"))
        c.rect(739, 0, 743, 86, rgb("6a4a2a"))
    simple(out, "spr_textbox", 743, 86, textbox)

    # The dog: its pixels reach exactly columns 4 to 54 and rows 2 to 32 in
    # every frame (the collision box), the legs moving through the run cycle.
    fur, belly, dark = rgb("e08a2c"), rgb("fff0d8"), rgb("5a3010")
    for frame in range(30):
        c = Canvas(59, 36)
        c.ellipse(26, 17, 18, 9, fur)          # body
        c.ellipse(26, 20, 12, 5, belly)
        c.ellipse(46, 11, 9, 8, fur)           # head, facing right
        c.rect(49, 13, 55, 17, fur)            # snout reaching column 54
        c.rect(53, 13, 55, 15, dark)           # nose
        c.rect(40, 2, 44, 7, fur)              # ears reaching row 2
        c.rect(47, 2, 51, 7, fur)
        c.rect(46, 9, 48, 11, dark)            # eye
        c.rect(4, 12, 10, 16, fur)             # tail reaching column 4
        phase = 2.0 * math.pi * frame / 30.0
        for k, (lx, offset) in enumerate(((14, 0.0), (20, math.pi), (32, math.pi / 2), (38, 3 * math.pi / 2))):
            swing = int(round(2 * math.sin(phase + offset)))
            c.rect(lx + swing, 24, lx + swing + 4, 33, fur)   # legs reaching row 32
            c.rect(lx + swing, 31, lx + swing + 4, 33, dark)
        c.save(os.path.join(out, "spr_corgi_%02d.png" % frame))

    def portrait(c):
        c.ellipse(64, 110, 50, 42, fur)
        c.ellipse(64, 120, 30, 26, belly)
        c.ellipse(64, 58, 40, 34, fur)
        c.rect(26, 8, 44, 40, fur)
        c.rect(84, 8, 102, 40, fur)
        c.ellipse(48, 54, 6, 6, dark)
        c.ellipse(80, 54, 6, 6, dark)
        c.ellipse(64, 74, 8, 6, dark)
    simple(out, "spr_corgi_portrait", 128, 152, portrait)

    def explode(c):
        c.ellipse(30.5, 62, 30.5, 22, rgb("ffb020", 220))
        c.ellipse(30.5, 42, 20, 42, rgb("ffe060", 200))
        c.ellipse(30.5, 70, 16, 12, WHITE)
    simple(out, "spr_snarexplode", 61, 84, explode)

    roofs = ["b03030", "3060b0", "30a050", "a030a0", "c0a020"]
    for frame, roof in enumerate(roofs):
        c = Canvas(96, 128)
        for y in range(0, 48):
            half = int(48 * y / 48)
            c.rect(48 - half, y, 48 + half, y + 1, rgb(roof))
        c.rect(8, 48, 88, 128, rgb("e8dcc0"))
        c.rect(40, 88, 56, 128, rgb("6a4a2a"))
        c.rect(16, 60, 32, 76, rgb("80c0ff"))
        c.rect(64, 60, 80, 76, rgb("80c0ff"))
        for k in range(frame + 1):              # the house number as dots
            c.rect(14 + k * 14, 110, 22 + k * 14, 118, rgb(roof))
        c.save(os.path.join(out, "spr_houses_%d.png" % frame))

    def bone(c):
        c.ellipse(3.5, 3, 3.5, 3, WHITE)
        c.ellipse(3.5, 7, 3.5, 3, WHITE)
        c.ellipse(30.5, 3, 3.5, 3, WHITE)
        c.ellipse(30.5, 7, 3.5, 3, WHITE)
        c.rect(3, 3, 31, 7, WHITE)
    simple(out, "spr_bone", 34, 10, bone)

    # The tile sheet: grass, darker grass, a path, a hedge (under the walls),
    # flowers, and the path's edge.
    t = Canvas(128, 64)
    def tile(col, row, base, spots=None, spot=None):
        t.rect(col * 32, row * 32, col * 32 + 32, row * 32 + 32, base)
        if spots:
            for (sx, sy) in spots:
                t.rect(col * 32 + sx, row * 32 + sy, col * 32 + sx + 3, row * 32 + sy + 3, spot)
    tile(0, 0, rgb("5aa040"), [(5, 7), (20, 3), (12, 22), (27, 18)], rgb("4a9034"))
    tile(1, 0, rgb("4e9438"), [(8, 12), (24, 25), (3, 28)], rgb("5aa040"))
    tile(2, 0, rgb("c8a878"), [(6, 6), (22, 14), (10, 26)], rgb("b89868"))
    tile(3, 0, rgb("2e6a2a"), [(4, 4), (16, 10), (26, 22), (8, 24)], rgb("3c8036"))
    tile(0, 1, rgb("5aa040"), [(6, 8), (22, 18), (14, 26)], rgb("f0e040"))
    tile(1, 1, rgb("5aa040"), [(10, 6), (24, 22)], rgb("e060a0"))
    tile(2, 1, rgb("b89868"))
    tile(3, 1, rgb("6a4a2a"))
    t.save(os.path.join(out, "tilemap.png"))


if __name__ == "__main__":
    main()
