#!/usr/bin/env python3
"""Draws the UI sprites the scenes name into assets/ui/*.png (our own pictures, plain shapes).

Run from anywhere: python3 scripts/make_ui_sprites.py. Standard library only; the output is
deterministic, so re-running leaves the files unchanged.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "ui")
SS = 3  # supersampling per axis, for smooth edges


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(w)] for _ in range(h)]

    def fill(self, inside, color):
        """Paints colour where inside(x, y) holds (x, y in pixels, y down), antialiased."""
        r, g, b, a = color
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                cov = a * hits / (SS * SS)
                pr, pg, pb, pa = self.px[y][x]
                na = cov + pa * (1 - cov)
                if na <= 0:
                    continue
                mix = lambda c, pc: (c * cov + pc * pa * (1 - cov)) / na
                self.px[y][x] = (mix(r, pr), mix(g, pg), mix(b, pb), na)

    def save(self, name):
        rows = b""
        for row in self.px:
            rows += b"\x00" + bytes(int(round(max(0, min(1, c)) * 255)) for p in row for c in p)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                c = not c
        return c
    return inside


def line(xa, ya, xb, yb, width):
    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        t = max(0, min(1, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
        return (x - xa - t * dx) ** 2 + (y - ya - t * dy) ** 2 <= (width / 2) ** 2
    return inside


METAL = (0.62, 0.64, 0.68, 1)
DARK = (0.32, 0.33, 0.37, 1)
WOOD = (0.55, 0.33, 0.16, 1)
WHITE = (1, 1, 1, 1)
GOLD = (1, 0.8, 0.15, 1)


def gun(name, barrel, stock, magazine=None, scope=False, wood=False):
    """A side view of a gun, facing right, on a 128 x 64 picture."""
    c = Canvas(128, 64)
    c.fill(rounded(*barrel, 2), METAL)
    c.fill(polygon(stock), WOOD if wood else DARK)
    c.fill(polygon([(40, 30), (52, 30), (48, 52), (36, 52)]), DARK)  # grip
    if magazine:
        c.fill(polygon(magazine), METAL)
    if scope:
        c.fill(rounded(44, 10, 84, 19, 4), DARK)
        c.fill(rect(58, 18, 64, 24), DARK)
    c.fill(line(50, 36, 58, 40, 2.5), DARK)  # trigger guard
    c.save(name)


def star():
    c = Canvas(64, 64)
    pts = []
    for i in range(10):
        r = 30 if i % 2 == 0 else 12.5
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((32 + r * math.cos(a), 33 + r * math.sin(a)))
    c.fill(polygon(pts), WHITE)  # tinted by the HUD (grey when locked, gold when earned)
    c.save("star.png")


def coin():
    c = Canvas(64, 64)
    c.fill(circle(32, 32, 29), (0.85, 0.6, 0.05, 1))
    c.fill(circle(32, 32, 23), GOLD)
    c.fill(rect(28, 16, 36, 48), (0.85, 0.6, 0.05, 1))
    c.save("coin.png")


def money():
    c = Canvas(96, 64)
    c.fill(rounded(4, 10, 92, 54, 5), (0.2, 0.6, 0.25, 1))
    c.fill(rounded(9, 15, 87, 49, 3), (0.35, 0.75, 0.38, 1))
    c.fill(ring(48, 32, 9, 13), (0.15, 0.45, 0.2, 1))
    c.save("money.png")


def unarmed():
    c = Canvas(64, 64)  # a fist
    c.fill(rounded(14, 18, 50, 50, 8), (0.95, 0.75, 0.6, 1))
    for i in range(4):
        c.fill(rounded(14 + i * 9, 12, 22 + i * 9, 28, 4), (0.9, 0.68, 0.52, 1))
    c.fill(rounded(8, 30, 22, 44, 5), (0.9, 0.68, 0.52, 1))
    c.save("unarmed.png")


def crosshair_part():
    c = Canvas(16, 16)  # a plain bar, stretched along either axis by its rectangle
    c.fill(rounded(1, 1, 15, 15, 3), WHITE)
    c.save("crosshair_part.png")


def hit_marker():
    c = Canvas(64, 64)
    for a, b in (((8, 8), (24, 24)), ((56, 8), (40, 24)), ((8, 56), (24, 40)), ((56, 56), (40, 40))):
        c.fill(line(a[0], a[1], b[0], b[1], 6), WHITE)
    c.save("hit_marker.png")


def menu_background():
    w, h = 320, 180
    c = Canvas(w, h)
    c.fill(rect(0, 0, w, h), (0.08, 0.1, 0.2, 1))
    c.fill(rect(0, h * 0.55, w, h), (0.15, 0.12, 0.28, 1))
    # The moon above the menu's buttons, clear of its shop panel at every landscape shape (the
    # picture is cropped to the window's proportions, never stretched).
    c.fill(circle(80, 34, 12), (1, 0.85, 0.5, 1))
    # a skyline of blocks
    x = 0
    i = 0
    while x < w:
        bw = 18 + (i * 37) % 23
        bh = 50 + (i * 53) % 70
        c.fill(rect(x, h - bh, x + bw - 2, h), (0.05, 0.06, 0.12, 1))
        for wy in range(int(h - bh + 6), h - 6, 10):
            for wx in range(int(x + 4), int(x + bw - 6), 7):
                if (wx * 7 + wy * 3 + i) % 5 < 2:
                    c.fill(rect(wx, wy, wx + 3, wy + 4), (1, 0.85, 0.4, 0.9))
        x += bw
        i += 1
    c.save("menu_background.png")


def main():
    os.makedirs(OUT, exist_ok=True)
    gun("pistol.png", (40, 22, 88, 30), [(34, 22), (52, 22), (52, 34), (34, 34)])
    gun("rifle.png", (30, 24, 124, 31), [(4, 24), (34, 24), (34, 40), (4, 46)], magazine=[(60, 31), (70, 31), (74, 50), (64, 50)])
    gun("sniper.png", (28, 24, 126, 29), [(2, 24), (34, 24), (34, 38), (2, 44)], scope=True, wood=True)
    gun("shotgun.png", (30, 22, 120, 32), [(4, 24), (36, 24), (36, 40), (6, 48)], magazine=[(60, 32), (100, 32), (100, 38), (60, 38)], wood=True)
    unarmed()
    star()
    coin()
    money()
    crosshair_part()
    hit_marker()
    menu_background()


if __name__ == "__main__":
    main()
