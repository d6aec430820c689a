#!/usr/bin/env python3
"""Draws the game's desktop icon: packaging/icons/citygame.svg and citygame-N.png for each
hicolor size, from one list of plain shapes (a skyline before a setting sun).

Run from anywhere: python3 scripts/make_icons.py. Standard library only; the output is
deterministic, so re-running leaves the files unchanged.
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging", "icons")
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
SS = 4  # supersampling per axis

SKY = (0x1d, 0x2b, 0x53)
SUN = (0xff, 0x8a, 0x3d)
CITY = (0x0e, 0x14, 0x24)
LIT = (0xff, 0xd8, 0x6b)
ROAD = (0x3a, 0x40, 0x4f)

# Shapes on a 64x64 board, painted in order: ("rrect", x, y, w, h, r), ("circle", cx, cy, r), ("rect", x, y, w, h).
BUILDINGS = [(6, 30, 9, 26), (15, 22, 8, 34), (23, 36, 7, 20), (30, 14, 10, 42), (40, 28, 8, 28), (48, 20, 10, 36)]
WINDOWS = [(18, 26), (18, 34), (33, 18), (36, 26), (33, 34), (51, 24), (54, 32), (8, 36), (42, 34)]
SHAPES = (
    [("rrect", 2, 2, 60, 60, 12, SKY), ("circle", 36, 30, 17, SUN)]
    + [("rect", x, y, w, h, CITY) for x, y, w, h in BUILDINGS]
    + [("rect", x, y, 3, 4, LIT) for x, y in WINDOWS]
    + [("rect", 6, 54, 52, 4, ROAD)]
)
# The board's rounded corners clip everything drawn after it.
CLIP = SHAPES[0]


def inside(shape, x, y):
    kind = shape[0]
    if kind == "circle":
        _, cx, cy, r, _ = shape
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "rect":
        _, sx, sy, w, h, _ = shape
        return sx <= x < sx + w and sy <= y < sy + h
    _, sx, sy, w, h, r, _ = shape
    if not (sx <= x < sx + w and sy <= y < sy + h):
        return False
    nx = min(max(x, sx + r), sx + w - r)
    ny = min(max(y, sy + r), sy + h - r)
    return (x - nx) ** 2 + (y - ny) ** 2 <= r * r


def colour_at(x, y):
    """The painted colour (r, g, b) at board point x, y, or None outside the board."""
    if not inside(CLIP, x, y):
        return None
    colour = None
    for shape in SHAPES:
        if inside(shape, x, y):
            colour = shape[-1]
    return colour


def raster(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SS):
                for sx in range(SS):
                    c = colour_at((px + (sx + 0.5) / SS) * 64 / size, (py + (sy + 0.5) / SS) * 64 / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row += bytes([round(acc[0] / hits), round(acc[1] / hits), round(acc[2] / hits),
                              round(255 * hits / (SS * SS))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def hexcolour(c):
    return "#%02x%02x%02x" % c


def svg():
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">',
           '  <clipPath id="board"><rect x="2" y="2" width="60" height="60" rx="12"/></clipPath>',
           '  <g clip-path="url(#board)">']
    for shape in SHAPES:
        kind, colour = shape[0], hexcolour(shape[-1])
        if kind == "circle":
            out.append('    <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (shape[1], shape[2], shape[3], colour))
        elif kind == "rect":
            out.append('    <rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>' % (*shape[1:5], colour))
        else:
            out.append('    <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (*shape[1:6], colour))
    out += ["  </g>", "</svg>", ""]
    return "\n".join(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "citygame.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        with open(os.path.join(OUT, "citygame-%d.png" % size), "wb") as f:
            f.write(png(size, raster(size)))


if __name__ == "__main__":
    main()
