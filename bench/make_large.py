#!/usr/bin/env python3
"""Writes a large RGB picture a row at a time, so its size is bounded by the
disk, not by memory: a PNG (zlib level 1, no row filters) or an uncompressed
TIFF in strips of 16 rows.

The picture: colour gradients across and down with grain of +-6 on every
sample, like a scan. Sixty-four grain rows are made once and reused, each
row shifted in brightness by its height.

Usage: make_large.py png|tiff WIDTH HEIGHT OUT
"""
import random
import struct
import sys
import zlib

GRAIN_ROWS = 64


def grain_rows(width):
    rnd = random.Random(1)
    base = bytearray(3 * width)
    for x in range(width):
        t = x / max(width - 1, 1)
        base[3 * x] = int(40 + 170 * t)
        base[3 * x + 1] = int(200 - 120 * t)
        base[3 * x + 2] = int(90 + 60 * (1 - abs(2 * t - 1)))
    # Grain: random bytes mapped to -6..6 and added to the gradient.
    to_grain = bytes((b % 13) for b in range(256))
    rows = []
    for _ in range(GRAIN_ROWS):
        noise = rnd.randbytes(3 * width).translate(to_grain)
        rows.append(bytes(min(255, max(0, b + n - 6)) for b, n in zip(base, noise)))
    return rows


def shift_tables(height):
    """Per row: a table that brightens or darkens every sample by the row's height."""
    tables = {}
    out = []
    for y in range(height):
        d = int(50 * (y / max(height - 1, 1)) - 25)
        if d not in tables:
            tables[d] = bytes(min(255, max(0, v + d)) for v in range(256))
        out.append(tables[d])
    return out


def rows(width, height):
    grain = grain_rows(width)
    shifts = shift_tables(height)
    for y in range(height):
        yield grain[(y * 7) % GRAIN_ROWS].translate(shifts[y])


def write_png(path, width, height):
    def chunk(f, kind, data):
        f.write(struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data)))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        chunk(f, b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        z = zlib.compressobj(1)
        pending = []
        size = 0
        for row in rows(width, height):
            part = z.compress(b"\x00" + row)
            if part:
                pending.append(part)
                size += len(part)
            if size >= 1 << 20:
                chunk(f, b"IDAT", b"".join(pending))
                pending, size = [], 0
        pending.append(z.flush())
        chunk(f, b"IDAT", b"".join(pending))
        chunk(f, b"IEND", b"")


def write_tiff(path, width, height, rows_per_strip=16):
    strips = (height + rows_per_strip - 1) // rows_per_strip
    row_bytes = 3 * width
    entries = 10
    ifd = 8
    values = ifd + 2 + 12 * entries + 4  # bits per sample, then the strip tables
    offsets_at = values + 6
    counts_at = offsets_at + 4 * strips
    data_at = counts_at + 4 * strips
    with open(path, "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", ifd))

        def entry(tag, kind, count, value):
            f.write(struct.pack("<HHI", tag, kind, count))
            f.write(struct.pack("<HH", value, 0) if kind == 3 and count == 1 else struct.pack("<I", value))

        f.write(struct.pack("<H", entries))
        entry(256, 4, 1, width)
        entry(257, 4, 1, height)
        entry(258, 3, 3, values)
        entry(259, 3, 1, 1)
        entry(262, 3, 1, 2)
        entry(273, 4, strips, offsets_at)
        entry(277, 3, 1, 3)
        entry(278, 4, 1, rows_per_strip)
        entry(279, 4, strips, counts_at)
        entry(284, 3, 1, 1)
        f.write(struct.pack("<I", 0))
        f.write(struct.pack("<HHH", 8, 8, 8))
        for i in range(strips):
            f.write(struct.pack("<I", data_at + i * rows_per_strip * row_bytes))
        for i in range(strips):
            f.write(struct.pack("<I", min(rows_per_strip, height - i * rows_per_strip) * row_bytes))
        for row in rows(width, height):
            f.write(row)


def main():
    kind, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    (write_png if kind == "png" else write_tiff)(out, width, height)


if __name__ == "__main__":
    main()
