#!/usr/bin/env python3
"""Draws the pictures that qfsetup.exe carries as resources.

    make_pictures.py OUTDIR

writes OUTDIR/tree_pictures.bmp (bitmap 158: the six 16 x 16 pictures of the
component tree in one 96 x 16 strip, 4 bits per pixel, magenta transparent)
and OUTDIR/qfsetup.ico (icon 800: a fern frond shaped like a quill, 16 x 16
and 32 x 32, 32 bits with alpha). Pure Python, no imaging library, and the
output is the same bytes on every run.
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------------------
# Bitmap 158: the tree pictures.

MAGENTA = (0xFF, 0x00, 0xFF)

# The tree gets its pictures through an image list, and an image list made
# from a 4-bit bitmap holds its pictures in the 16 standard colours: any other
# colour would be changed to the nearest of them. So the pictures use only
# these, and the bitmap carries them as its colour table in the standard
# order, so that a copy by colour index gives the same picture too.
STANDARD16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, SILVER, GREY, WHITE = STANDARD16[0], STANDARD16[4], STANDARD16[7], STANDARD16[8], STANDARD16[15]

# Colours of the six pictures: (border, fill, tick); tick None = empty box.
# 0 empty box, 1 ticked box, 2 ticked box on grey; 3-5 the same in grey for
# components under an unticked parent.
PICTURES = [
    (GREY, WHITE, None),
    (NAVY, NAVY, WHITE),
    (GREY, SILVER, BLACK),
    (SILVER, WHITE, None),
    (SILVER, WHITE, GREY),
    (SILVER, SILVER, GREY),
]

# The 13 x 13 box inside each 16 x 16 cell: B border, F fill, T tick. The
# corner pixels are left out so the box reads as slightly rounded while
# every edge stays one sharp pixel wide.
BOX_X, BOX_Y = 1, 2
BOX = [
    ".BBBBBBBBBBB.",
    "BFFFFFFFFFFFB",
    "BFFFFFFFFFFFB",
    "BFFFFFFFFFFFB",
    "BFFFFFFFFFTFB",
    "BFFFFFFFFTTFB",
    "BFFTFFFFTTFFB",
    "BFFTTFFTTFFFB",
    "BFFFTTTTFFFFB",
    "BFFFFTTFFFFFB",
    "BFFFFFFFFFFFB",
    "BFFFFFFFFFFFB",
    ".BBBBBBBBBBB.",
]


def tree_strip():
    """Answers the 96 x 16 strip as rows (top first) of RGB tuples."""
    rows = [[MAGENTA] * 96 for _ in range(16)]
    for index, (border, fill, tick) in enumerate(PICTURES):
        for y, line in enumerate(BOX):
            for x, c in enumerate(line):
                if c == ".":
                    continue
                colour = {"B": border, "F": fill, "T": tick or fill}[c]
                rows[BOX_Y + y][16 * index + BOX_X + x] = colour
    return rows


def bmp_4bpp(rows):
    """A .bmp file of 4 bits per pixel, with the standard 16 colours as its
    colour table, from rows of RGB tuples (top first)."""
    palette = STANDARD16
    for row in rows:
        for c in row:
            if c not in palette:
                raise SystemExit("make_pictures: %r is not one of the 16 standard colours" % (c,))
    height = len(rows)
    width = len(rows[0])
    stride = ((width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray(stride)
        for x, c in enumerate(row):
            i = palette.index(c)
            line[x // 2] |= i << 4 if x % 2 == 0 else i
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + table + bytes(pixels)


# ---------------------------------------------------------------------------
# Icon 800: a fern frond that doubles as a quill.

STEM = (0x1B, 0x4D, 0x2A)
LEAF_DARK = (0x1E, 0x7A, 0x3C)
LEAF_LIGHT = (0x5C, 0xC0, 0x5A)


def bezier(t, p0, p1, p2):
    a = (1 - t) * (1 - t)
    b = 2 * (1 - t) * t
    c = t * t
    return (a * p0[0] + b * p1[0] + c * p2[0], a * p0[1] + b * p1[1] + c * p2[1])


def frond_shapes(leaflets, scale, width):
    """The frond in unit coordinates (0..1, y down): a curved stem from the
    lower left to the tip at the upper right, and pairs of leaflets along it
    that shrink toward the tip."""
    p0, p1, p2 = (0.14, 0.92), (0.30, 0.34), (0.88, 0.10)
    stem = [bezier(i / 40, p0, p1, p2) for i in range(41)]
    leaves = []
    for k in range(leaflets):
        t = 0.22 + 0.72 * k / max(1, leaflets - 1)
        x, y = bezier(t, p0, p1, p2)
        x2, y2 = bezier(min(1.0, t + 0.01), p0, p1, p2)
        dx, dy = x2 - x, y2 - y
        n = math.hypot(dx, dy) or 1.0
        dx, dy = dx / n, dy / n
        size = 0.24 * scale * (1.0 - 0.7 * (t - 0.22) / 0.72)
        for side in (-1, 1):
            # Each leaflet leans toward the tip, 55 degrees off the stem.
            ang = math.atan2(dy, dx) + side * math.radians(55)
            ux, uy = math.cos(ang), math.sin(ang)
            cx, cy = x + ux * size * 0.55, y + uy * size * 0.55
            leaves.append((cx, cy, ux, uy, size * 0.62, size * width, t))
    return stem, leaves


def draw_icon(size):
    """Answers size x size rows (top first) of RGBA tuples."""
    # The small icon has fewer, fuller leaflets and a finer stem, so that it
    # still reads as a frond at 16 pixels.
    if size <= 16:
        stem, leaves = frond_shapes(4, 1.25, 0.34)
        stem_half = 0.55 / size
    else:
        stem, leaves = frond_shapes(7, 1.0, 0.22)
        stem_half = 1.0 / size
    sub = 8
    out = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(sub):
                for sx in range(sub):
                    x = (px + (sx + 0.5) / sub) / size
                    y = (py + (sy + 0.5) / sub) / size
                    colour = None
                    for cx, cy, ux, uy, a, b, t in leaves:
                        rx, ry = x - cx, y - cy
                        u = rx * ux + ry * uy
                        v = -rx * uy + ry * ux
                        if (u / a) ** 2 + (v / b) ** 2 <= 1.0:
                            # Light toward the tip, darker near the stem.
                            m = min(1.0, max(0.0, 0.35 + 0.5 * t + 0.25 * u / a))
                            colour = tuple(LEAF_DARK[i] + (LEAF_LIGHT[i] - LEAF_DARK[i]) * m for i in range(3))
                    for (ax, ay), (bx, by) in zip(stem, stem[1:]):
                        ex, ey = bx - ax, by - ay
                        h = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
                        if math.hypot(x - ax - h * ex, y - ay - h * ey) <= stem_half:
                            colour = STEM
                            break
                    if colour is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if hits:
                row.append(tuple(int(round(acc[i] / hits)) for i in range(3)) + (int(round(255 * hits / sub / sub)),))
            else:
                row.append((0, 0, 0, 0))
        out.append(row)
    return out


def ico(images):
    """A .ico file from RGBA images (32-bit entries with their AND masks)."""
    entries = []
    for rows in images:
        size = len(rows)
        xor = bytearray()
        mask = bytearray()
        mask_stride = ((size + 31) // 32) * 4
        for row in reversed(rows):
            for r, g, b, a in row:
                xor += bytes((b, g, r, a))
            line = bytearray(mask_stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += line
        info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        entries.append((size, info + bytes(xor) + bytes(mask)))
    head = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    directory = b""
    data = b""
    for size, blob in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return head + directory + data


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_pictures.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "tree_pictures.bmp"), bmp_4bpp(tree_strip()))
    write(os.path.join(out, "qfsetup.ico"), ico([draw_icon(16), draw_icon(32)]))


if __name__ == "__main__":
    main()
