#!/usr/bin/env python3
"""Draws the default pictures of the wizard and writes them as a C++ source.

    pictures.py OUT.cpp [PREVIEW_DIR]

The left panel picture (200 x 400, the welcome and finish pages) is a deep
teal gradient with a soft light at the top and a large fern frond drawn
faintly over it; the banner picture (52 x 48, every other page) is a tile in
the same colours with a white frond. Both are 24-bit bitmaps, drawn with
anti-aliased edges (each pixel is sampled 4 x 4 times). With PREVIEW_DIR the
two .bmp files are written there as well, to look at.

The drawing is plain arithmetic, so the output is the same on every machine.
"""
import math
import os
import struct
import sys

SAMPLES = 4


class Canvas:
    def __init__(self, width, height, fill):
        self.w = width
        self.h = height
        self.px = [list(fill(x, y)) for y in range(height) for x in range(width)]

    def blend(self, mask, colour, alpha):
        """Lays colour over the canvas where mask (coverage 0..1) says, at alpha."""
        for i, m in enumerate(mask):
            if m <= 0.0:
                continue
            a = min(1.0, m) * alpha
            p = self.px[i]
            for k in range(3):
                p[k] = p[k] * (1.0 - a) + colour[k] * a

    def bmp(self):
        stride = (self.w * 3 + 3) & ~3
        rows = []
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for x in range(self.w):
                r, g, b = (max(0, min(255, int(round(c)))) for c in self.px[y * self.w + x])
                row += bytes((b, g, r))
            row += bytes(stride - len(row))
            rows.append(bytes(row))
        pixels = b"".join(rows)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
        head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
        return head + info + pixels


class Mask:
    """Coverage of a union of shapes, sampled SAMPLES x SAMPLES per pixel."""

    def __init__(self, width, height):
        self.w = width
        self.h = height
        self.hits = [0] * (width * height)
        self.sub = [set() for _ in range(width * height)]

    def shape(self, inside, box):
        x0, y0, x1, y1 = box
        x0 = max(0, int(math.floor(x0)))
        y0 = max(0, int(math.floor(y0)))
        x1 = min(self.w, int(math.ceil(x1)) + 1)
        y1 = min(self.h, int(math.ceil(y1)) + 1)
        step = 1.0 / SAMPLES
        for y in range(y0, y1):
            for x in range(x0, x1):
                i = y * self.w + x
                taken = self.sub[i]
                if len(taken) == SAMPLES * SAMPLES:
                    continue
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        k = sy * SAMPLES + sx
                        if k in taken:
                            continue
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            taken.add(k)

    def coverage(self):
        n = float(SAMPLES * SAMPLES)
        return [len(s) / n for s in self.sub]


def ellipse(mask, cx, cy, a, b, angle):
    ca, sa = math.cos(angle), math.sin(angle)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u = (dx * ca + dy * sa) / a
        v = (-dx * sa + dy * ca) / b
        return u * u + v * v <= 1.0

    r = max(a, b)
    mask.shape(inside, (cx - r, cy - r, cx + r, cy + r))


def disc(mask, cx, cy, r):
    mask.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r))


def bezier(p0, p1, p2, t):
    u = 1.0 - t
    return (u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0], u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1])


def frond(mask, p0, p1, p2, length, stem, leaflets, leaf, start=0.06):
    """A fern frond along the quadratic curve p0-p1-p2: a stem that thins to
    the tip and pairs of leaflets that shorten toward it."""
    steps = int(length * 1.5)
    for i in range(steps + 1):
        t = i / steps
        x, y = bezier(p0, p1, p2, t)
        disc(mask, x, y, stem * (1.0 - 0.75 * t))
    for j in range(leaflets):
        t = start + (1.0 - start) * j / leaflets
        x, y = bezier(p0, p1, p2, t)
        x2, y2 = bezier(p0, p1, p2, min(1.0, t + 0.01))
        along = math.atan2(y2 - y, x2 - x)
        size = leaf * (1.0 - t) ** 0.8 + 1.2
        for side in (-1, 1):
            # Leaflets lean toward the tip, at about 55 degrees from the stem.
            angle = along + side * math.radians(58)
            cx = x + math.cos(angle) * size * 0.95
            cy = y + math.sin(angle) * size * 0.95
            ellipse(mask, cx, cy, size, size * 0.34, angle)


def mix(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


TOP = (24, 118, 126)      # teal
BOTTOM = (18, 74, 88)     # deep teal-blue; the panel colour of the layouts below the picture
LIGHT = (255, 255, 255)


def panel():
    w, h = 200, 400

    def fill(x, y):
        # A diagonal gradient with a soft light near the top left.
        t = min(1.0, max(0.0, (y * 0.85 + x * 0.3) / (h * 0.85 + w * 0.3)))
        c = mix(TOP, BOTTOM, t)
        d = math.hypot(x - 50, y - 60) / 220.0
        glow = max(0.0, 1.0 - d) ** 2 * 0.22
        return mix(c, LIGHT, glow)

    c = Canvas(w, h, fill)
    big = Mask(w, h)
    frond(big, (-10, 430), (40, 210), (176, 96), 420, 3.2, 19, 30)
    c.blend(big.coverage(), LIGHT, 0.16)
    small = Mask(w, h)
    frond(small, (210, 410), (150, 330), (118, 246), 190, 2.0, 12, 16)
    c.blend(small.coverage(), LIGHT, 0.10)
    return c


def banner():
    w, h = 52, 48
    c = Canvas(w, h, lambda x, y: LIGHT)
    # A rounded tile of 44 x 44 in the panel's colours, 2 pixels inside the
    # 48 x 48 picture; the last 4 columns stay white.
    tile = Mask(w, h)
    x0, y0, x1, y1, r = 2.0, 2.0, 46.0, 46.0, 10.0

    def in_tile(x, y):
        qx = min(max(x, x0 + r), x1 - r)
        qy = min(max(y, y0 + r), y1 - r)
        return (x - qx) ** 2 + (y - qy) ** 2 <= r * r

    tile.shape(in_tile, (x0, y0, x1, y1))
    cover = tile.coverage()
    for y in range(h):
        t = y / (h - 1.0)
        colour = mix(TOP, BOTTOM, t)
        row = [cover[y * w + x] for x in range(w)]
        c.blend(([0.0] * (y * w)) + row + [0.0] * ((h - y - 1) * w), colour, 1.0)
    leaf = Mask(w, h)
    frond(leaf, (13, 41), (17, 22), (36, 10), 44, 1.1, 7, 6.5, start=0.14)
    c.blend(leaf.coverage(), LIGHT, 0.95)
    return c


def array(name, data):
    lines = ["extern const unsigned char %s[] = {" % name]
    for i in range(0, len(data), 20):
        lines.append("    " + ", ".join(str(b) for b in data[i:i + 20]) + ",")
    lines.append("};")
    lines.append("extern const unsigned long %sSize = %d;" % (name, len(data)))
    return "\n".join(lines)


def main():
    out = sys.argv[1]
    pictures = {"kDefaultPanelPicture": panel().bmp(), "kDefaultBannerPicture": banner().bmp()}
    text = ["// Generated by builder/layouts/pictures.py: the default pictures as .bmp files.",
            "namespace qf::builder {"]
    for name, data in pictures.items():
        text.append(array(name, data))
    text.append("}  // namespace qf::builder")
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(text) + "\n")
    os.replace(tmp, out)
    if len(sys.argv) > 2:
        os.makedirs(sys.argv[2], exist_ok=True)
        for name, data in pictures.items():
            with open(os.path.join(sys.argv[2], name + ".bmp"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
