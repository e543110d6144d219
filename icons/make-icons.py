#!/usr/bin/env python3
"""Bundle icons of the shell, drawn from code so the artwork stays reviewable.

    make-icons.py generate [DIR]        writes the five bundle icons into DIR
                                        (default: desktop-icons next to this script)
    make-icons.py decode-rgba PNG OUT   writes the PNG's pixels as raw 8-bit RGBA rows

The artwork is a signal mark (a dot under three arcs) in white on a rounded square
that fades from blue to teal. Shapes are drawn from distance fields, one sample a
pixel, which gives smooth edges at every size without supersampling.
"""

import math
import os
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

TOP = (0x15, 0x65, 0xC0)
BOTTOM = (0x00, 0x89, 0x7B)
MARK = (0xFF, 0xFF, 0xFF)


def coverage(distance, pixel):
    """Fraction of a pixel inside a shape, from the signed distance to its edge."""
    return min(1.0, max(0.0, 0.5 - distance / pixel))


def rounded_square(x, y, margin, radius):
    # Signed distance to a square [margin, 1 - margin]^2 with rounded corners.
    half = 0.5 - margin - radius
    qx = abs(x - 0.5) - half
    qy = abs(y - 0.5) - half
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def arc(x, y, cx, cy, radius, width, half_angle):
    # Signed distance to an arc opening upwards, with round caps.
    dx, dy = x - cx, cy - y
    angle = math.atan2(dx, dy)
    if abs(angle) <= half_angle:
        return abs(math.hypot(dx, dy) - radius) - width / 2
    side = math.copysign(1.0, angle)
    ex = cx + side * radius * math.sin(half_angle)
    ey = cy - radius * math.cos(half_angle)
    return math.hypot(x - ex, y - ey) - width / 2


def pixel_colour(x, y, pixel):
    base = coverage(rounded_square(x, y, 0.0625, 0.2), pixel)
    if base == 0.0:
        return (0, 0, 0, 0)
    t = min(1.0, max(0.0, (y - 0.0625) / 0.875))
    colour = [a + (b - a) * t for a, b in zip(TOP, BOTTOM)]
    cx, cy = 0.5, 0.74
    mark = coverage(math.hypot(x - cx, y - cy) - 0.065, pixel)
    for radius in (0.17, 0.31, 0.45):
        mark = max(mark, coverage(arc(x, y, cx, cy, radius, 0.08, math.radians(45)), pixel))
    colour = [c + (m - c) * mark for c, m in zip(colour, MARK)]
    return tuple(round(c) for c in colour) + (round(255 * base),)


def render(size):
    pixel = 1.0 / size
    rows = []
    for j in range(size):
        y = (j + 0.5) * pixel
        row = bytearray()
        for i in range(size):
            row.extend(pixel_colour((i + 0.5) * pixel, y, pixel))
        rows.append(bytes(row))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray(len(row))
    for i, value in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        predictor = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out[i] = (value - predictor) & 0xFF
    return bytes(out)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def encode_png(rows):
    height, width = len(rows), len(rows[0]) // 4
    prior = bytes(len(rows[0]))
    raw = bytearray()
    for row in rows:
        # The usual heuristic: the filter whose output has the smallest sum of magnitudes.
        candidates = [filter_row(kind, row, prior, 4) for kind in range(5)]
        scores = [sum(v if v < 128 else 256 - v for v in f) for f in candidates]
        kind = scores.index(min(scores))
        raw.append(kind)
        raw.extend(candidates[kind])
        prior = row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def encode_ico(png, size):
    # One image, stored as PNG (sizes of 256 are written as 0 in the directory).
    dim = 0 if size >= 256 else size
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png


def decode_png_rgba(data):
    """Pixels of an 8-bit RGBA, non-interlaced PNG, as raw rows."""
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG file")
    pos, header, idat = 8, None, bytearray()
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.extend(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (8, 6, 0):
        raise ValueError("only 8-bit RGBA non-interlaced PNG is supported")
    raw = zlib.decompress(bytes(idat))
    stride, bpp = width * 4, 4
    if len(raw) != height * (stride + 1):
        raise ValueError("image data has the wrong size")
    out, prior = bytearray(), bytearray(stride)
    for j in range(height):
        kind = raw[j * (stride + 1)]
        if kind > 4:
            raise ValueError("unknown filter type %d" % kind)
        line = bytearray(raw[j * (stride + 1) + 1:(j + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prior[i]
            c = prior[i - bpp] if i >= bpp else 0
            predictor = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        out.extend(line)
        prior = line
    return bytes(out)


def generate(directory):
    os.makedirs(directory, exist_ok=True)
    images = {size: encode_png(render(size)) for size in (32, 128, 256, 512)}
    files = {
        "32x32.png": images[32],
        "128x128.png": images[128],
        "128x128@2x.png": images[256],
        "icon.png": images[512],
        "icon.ico": encode_ico(images[256], 256),
    }
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) >= 2 and argv[1] == "generate" and len(argv) <= 3:
        here = os.path.dirname(os.path.abspath(__file__))
        generate(argv[2] if len(argv) == 3 else os.path.join(here, "desktop-icons"))
        return 0
    if len(argv) == 4 and argv[1] == "decode-rgba":
        with open(argv[2], "rb") as f:
            pixels = decode_png_rgba(f.read())
        with open(argv[3], "wb") as f:
            f.write(pixels)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
