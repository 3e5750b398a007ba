#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run from this folder; the output is
committed so the fuzz tests start from the same inputs everywhere)."""
import struct
from pathlib import Path


def bmp(width, height, bits, ink, trailing=0):
    palette = 8 if bits == 1 else 0
    offset = 14 + 40 + palette
    row = ((width * bits + 31) // 32) * 4
    size = offset + row * height + trailing
    b = bytearray(size)
    b[0:2] = b"BM"
    b[2:6] = struct.pack("<I", size)
    b[10:14] = struct.pack("<I", offset)
    b[14:18] = struct.pack("<I", 40)
    b[18:22] = struct.pack("<i", width)
    b[22:26] = struct.pack("<i", height)
    b[26:28] = struct.pack("<H", 1)
    b[28:30] = struct.pack("<H", bits)
    if palette:
        b[58:62] = b"\xff\xff\xff\x00"
    for y in range(height):
        start = offset + row * (height - 1 - y)
        for x in range(width):
            if bits == 1 and not ink(x, y):
                b[start + x // 8] |= 0x80 >> (x % 8)
    return bytes(b)


def write(folder, name, data):
    path = Path("corpus") / folder
    path.mkdir(parents=True, exist_ok=True)
    (path / name).write_bytes(data)


write("bitmap", "diagonal-8x8", bmp(8, 8, 1, lambda x, y: x == y))
write("bitmap", "solid-13x10", bmp(13, 10, 1, lambda x, y: True))
write("bitmap", "stripes-40x20-trailing", bmp(40, 20, 1, lambda x, y: x % 3 == 0, trailing=5))
write("bitmap", "colour-4x4", bmp(4, 4, 24, lambda x, y: True))
write("bitmap", "truncated", bmp(16, 16, 1, lambda x, y: y % 2 == 0)[:40])

E = b"\x1b|"
normal = [
    b"\x00" + E + b"cATotal\n",
    b"\x01" + E + b"N" + E + b"2C" + E + b"2uC" + b"x",
    b"\x00" + E + b"300uF" + E + b"100fP" + E + b"50P",
    b"\x00" + E + b"2hC" + E + b"3vC" + E + b"9hC" + E + b"3lF" + E + b"1sC",
    b"\x00" + b"\x1b" + E,
    b"\x06" + E + b"!bC" + E + b"!uC" + E + b"rvC" + E + b"!rvC" + E + b"1fT" + E + b"1000uF" + E + b"2rF",
    b"\x02" + E + b"75sP" + E + b"1rC" + E + b"iC" + E + b"120stC" + E + b"123456X" + E + b"99999999lF",
]
for i, data in enumerate(normal):
    write("normal_escapes", f"seed-{i}", data)
left = [
    b"\x00" + b"0123456789\nabcd\n",
    b"\x00" + E + b"2Cabcde" + E + b"4Cxy\n" + E + b"N",
    b"\x01" + E + b"P" + E + b"12P" + E + b"1lF" + E + b"25uF",
    b"\x0e" + (E + b"3Ctall " + E + b"4vCline\n") * 12 + E + b"rvCx" + E + b"2fTy",
]
for i, data in enumerate(left):
    write("left_escapes", f"seed-{i}", data)

stored = [
    E + b"tLItem\n" + E + b"1B" + E + b"20BTotal" + E + b"bL",
    b"a" + E + b"123B" + E + b"B" + E,
]
for i, data in enumerate(stored):
    write("stored_sequences", f"seed-{i}", data)

# Symbology index, Width / 8, Height, then the data (fuzz_symbology.cpp).
symbology = [
    b"\x03\x25\x50490272000507",
    b"\x09\x40\x50KD-R310 receipt #0042: 12.34",
    b"\x0b\x25\x50{AKD{Sx{B{{y{C1234",
    b"\x0a\x25\x500109501101530003\x1d10ABC",
    b"\x0d\x40\x00https://receipts.example.com/r/0042",
    b"\x0c\x25\x50PDF417 \xe9\xe9 12345678901234567890",
    b"\x06\x25\x50A40156B",
]
for i, data in enumerate(symbology):
    write("symbology", f"seed-{i}", data)

# The simulator's corpus: the golden receipts' streams as they went over the line.
for golden in sorted(Path("../golden").glob("*.bin")):
    write("simulator", golden.stem, golden.read_bytes()[:4096])
write("simulator", "bar-codes", b"\x1dw\x02\x1dh\x50\x1dH\x03\x1dkA\x0b01234567890\x1dkB\x060123456"
      b"\x1dkD\x071234567\x1dkC\x0c490272000507\x1dkE\x07KD-R310\x1dV\x01")
write("simulator", "bit-image", b"\x1d*\x02\x02" + bytes(range(32)) + b"\x1d/3\x1b{\x01x\n\x1dV\x00")

# The line's command scan: each seed led by the byte that sets where the writes split it.
write("command_scan", "raster", b"\x05\x1b\x61\x01\x1d\x76\x30\x00\x02\x00\x03\x00" + bytes(range(6)) + b"\x1b\x61\x00")
write("command_scan", "bar-code", b"\x09\x1d\x6b\x43\x0d4902720005074\x1d\x6b\x02123\x00x\n")
write("command_scan", "kicks", b"\x03\x1b\x70\x00\x64\x64\x1b\x70\x01\x64\x64text\x1d\x2a\x01\x01" + bytes(8))

# The printer's replies, each seed led by the byte that sets how the reads cut it.
STATUS = b"\x14\x00\x0f\x00"
replies = [
    b"\x00" + STATUS + b"KELDAR\x00" + b";1\x00",
    b"\x03" + b"_EPSON\x00" + b"7#\x00" + b"7$\x00" + b"\xff" + b"\x30\x00\x00\x00",
    b"\x07" + b"\x10\x80" + b"KELD" + b"\x10" + b"KEX" + b";1",
    b"\x0b" + b"\x18\x6c\x08\x00" * 3 + b"\xff\xff" + b"7",
]
for i, data in enumerate(replies):
    write("replies", f"seed-{i}", data)
