#!/usr/bin/env python3
"""Draws the skin's small PNG images (toolbar buttons and the logo) from simple shapes.

Run from anywhere: python3 skin/tools/make_images.py. Writes into skin/ZD350Skin/image/.
Each area of the program may add its own images in skin/tools/images/<area>.py: a function
images(lib) returning a dict {relative path below image/: (size or (width, height), shapes)},
where lib is this module (its shapes, colours and render/write_png).
Shapes are drawn at 4x and averaged down for smooth edges. Standard library only."""
import glob
import importlib.util
import math
import os
import sys
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ZD350Skin", "image")
SS = 4  # supersampling factor


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a)."""
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(size, shapes, background=(0, 0, 0, 0)):
    """shapes: list of (inside(x, y) -> bool, colour) painted in order, in unit coordinates 0..1."""
    w, h = size if isinstance(size, tuple) else (size, size)
    rows = []
    for py in range(h):
        row = []
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / w
                    y = (py + (sy + 0.5) / SS) / h
                    colour = background
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    a = colour[3] / 255.0
                    acc[0] += colour[0] * a
                    acc[1] += colour[1] * a
                    acc[2] += colour[2] * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                row.append(tuple(int(round(v / acc[3])) for v in acc[:3]) + (int(round(alpha * 255)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return w, h, rows


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def triangle(a, b, c):
    def sign(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])

    def inside(x, y):
        p = (x, y)
        d1, d2, d3 = sign(p, a, b), sign(p, b, c), sign(p, c, a)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def sine_stroke(x0, x1, cy, amp, width, cycles):
    def inside(x, y):
        if not (x0 <= x <= x1):
            return False
        t = (x - x0) / (x1 - x0)
        return abs(y - (cy - amp * math.sin(2 * math.pi * cycles * t))) <= width / 2
    return inside


GREEN = (46, 160, 67, 255)
RED = (207, 55, 55, 255)
BLUE = (40, 110, 200, 255)
GREY = (90, 98, 110, 255)
WHITE = (255, 255, 255, 255)
DARK = (24, 30, 38, 255)
TRACE = (255, 214, 10, 255)


def main():
    os.makedirs(OUT, exist_ok=True)
    images = {
        "start.png": (32, [(rounded_rect(0.04, 0.04, 0.96, 0.96, 0.18), GREEN),
                           (triangle((0.36, 0.26), (0.36, 0.74), (0.76, 0.5)), WHITE)]),
        "stop.png": (32, [(rounded_rect(0.04, 0.04, 0.96, 0.96, 0.18), RED),
                          (rect(0.32, 0.32, 0.68, 0.68), WHITE)]),
        "single.png": (32, [(rounded_rect(0.04, 0.04, 0.96, 0.96, 0.18), BLUE),
                            (triangle((0.28, 0.26), (0.28, 0.74), (0.62, 0.5)), WHITE),
                            (rect(0.64, 0.26, 0.74, 0.74), WHITE)]),
        "auto.png": (32, [(rounded_rect(0.04, 0.04, 0.96, 0.96, 0.18), GREY),
                          (sine_stroke(0.16, 0.84, 0.5, 0.2, 0.09, 1.5), WHITE)]),
        "logo.png": (32, [(rounded_rect(0.02, 0.02, 0.98, 0.98, 0.2), DARK),
                          (rect(0.12, 0.49, 0.88, 0.51), (70, 80, 92, 255)),
                          (rect(0.49, 0.12, 0.51, 0.88), (70, 80, 92, 255)),
                          (sine_stroke(0.12, 0.88, 0.5, 0.26, 0.08, 1.0), TRACE)]),
        "channel_a.png": (16, [(circle(0.5, 0.5, 0.42), (255, 214, 10, 255))]),
        "channel_b.png": (16, [(circle(0.5, 0.5, 0.42), (64, 196, 255, 255))]),
        "channel_c.png": (16, [(circle(0.5, 0.5, 0.42), (255, 92, 160, 255))]),
        "channel_d.png": (16, [(circle(0.5, 0.5, 0.42), (80, 220, 120, 255))]),
    }
    here = os.path.dirname(os.path.abspath(__file__))
    for path in sorted(glob.glob(os.path.join(here, "images", "*.py"))):
        found = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        for name, value in module.images(sys.modules[__name__]).items():
            if name in images:
                raise SystemExit(f"{path}: image {name} is drawn twice")
            images[name] = value
    for name, (size, shapes) in images.items():
        w, h, rows = render(size, shapes)
        target = os.path.join(OUT, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        write_png(target, w, h, rows)
        print("wrote", name)


if __name__ == "__main__":
    main()
