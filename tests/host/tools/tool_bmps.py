#!/usr/bin/python3
"""BMP files written by two independent tools, with each tool's own black-and-white
rendering of every file, for the loader test.

Usage: tool_bmps.py OUT_DIR. Writes the files into OUT_DIR and a manifest
OUT_DIR/manifest.txt with one line per BMP: "<bmp> <pbm>" for a file that must print
what the PBM shows, or "<bmp> refused" for one that must be refused.

ImageMagick (`convert`) writes Windows 3 (BMP3:), V5 (BMP:) and OS/2 1.x (BMP2:) files
in 1, 4, 8, 24 and 32 bits; Pillow writes 1, 8, 24 and 32 bits. Each written file is
also varied byte by byte: rows stored top-down, the palette in reverse order, and two
bytes after the pixel data. The tool that wrote a file then reads every variant back
and renders it in black and white itself: luminance by ITU-R 601 (0.299 R + 0.587 G +
0.114 B), dark below half. The pictures use colours far from that threshold.
"""
import os
import struct
import subprocess
import sys

from PIL import Image

WIDTH, HEIGHT = 61, 37  # odd sizes: rows padded, the last band partial
# Dark and light colours with a wide margin from the threshold.
EIGHT = [(0, 0, 0), (255, 255, 255), (128, 0, 0), (255, 255, 0), (0, 0, 128), (230, 230, 230), (0, 100, 0),
         (0, 255, 255)]
THIRTY = [((k * 3) % 90, (k * 7) % 90, (k * 11) % 90) if k % 2 == 0 else
          (215 + (k * 3) % 40, 215 + (k * 7) % 40, 215 + (k * 11) % 40) for k in range(30)]


def picture(colours):
    image = Image.new("RGB", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            image.putpixel((x, y), colours[(x // 4 + y // 3 + (x ^ y) % 3) % len(colours)])
    return image


def bilevel():
    image = Image.new("1", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            image.putpixel((x, y), 0 if (x // 3 + y // 2) % 3 == 0 or x == y else 1)
    return image


# ---------------------------------------------------------------- byte-level variants
def header(b):
    size = struct.unpack_from("<I", b, 14)[0]
    if size == 12:
        w, h, _, bits = struct.unpack_from("<HHHH", b, 18)
        return dict(size=size, w=w, h=h, bits=bits, comp=0, used=0, entry=3)
    w, h, _, bits, comp = struct.unpack_from("<iiHHI", b, 18)
    used = struct.unpack_from("<I", b, 46)[0] if size >= 36 else 0
    return dict(size=size, w=w, h=h, bits=bits, comp=comp, used=used, entry=4)


def stride(hd):
    return (hd["w"] * hd["bits"] + 31) // 32 * 4


def top_down(b):
    hd = header(b)
    b = bytearray(b)
    offset = struct.unpack_from("<I", b, 10)[0]
    s, h = stride(hd), hd["h"]
    rows = [bytes(b[offset + k * s: offset + (k + 1) * s]) for k in range(h)]
    b[offset: offset + s * h] = b"".join(reversed(rows))
    struct.pack_into("<i", b, 22, -h)
    return bytes(b)


def reversed_palette(b):
    hd = header(b)
    b = bytearray(b)
    bits, entry = hd["bits"], hd["entry"]
    count = hd["used"] or (1 << bits)
    at = 14 + hd["size"] + (12 if hd["size"] == 40 and hd["comp"] == 3 else 0)
    entries = [bytes(b[at + k * entry: at + (k + 1) * entry]) for k in range(count)]
    b[at: at + count * entry] = b"".join(reversed(entries))
    offset = struct.unpack_from("<I", b, 10)[0]
    s = stride(hd)
    for row in range(abs(hd["h"])):
        for x in range(hd["w"]):
            bit = x * bits
            byte = offset + row * s + bit // 8
            shift = 8 - bits - bit % 8
            index = (b[byte] >> shift) & ((1 << bits) - 1)
            b[byte] = (b[byte] & ~(((1 << bits) - 1) << shift) & 0xFF) | ((count - 1 - index) << shift)
    return bytes(b)


def trailing(b):
    b = bytearray(b) + b"\x00\x00"
    struct.pack_into("<I", b, 2, len(b))
    return bytes(b)


def variants(name, b):
    """Every row order, palette order and ending of one file."""
    hd = header(b)
    orders = [("", b)]
    if hd["size"] >= 40:  # OS/2 1.x sizes are unsigned: bottom-up only
        orders.append(("-topdown", top_down(b)))
    palettes = []
    for suffix, data in orders:
        palettes.append((suffix, data))
        if hd["bits"] <= 8:
            palettes.append((suffix + "-reversed", reversed_palette(data)))
    for suffix, data in palettes:
        yield name + suffix, data
        yield name + suffix + "-trailing", trailing(data)


# ---------------------------------------------------------------- the tools' renderings
def pillow_render(path, pbm):
    grey = Image.open(path).convert("RGB").convert("L")
    grey.point(lambda v: 0 if v < 128 else 255).convert("1").save(pbm)


def magick_render(path, pbm):
    subprocess.run(["convert", path, "-grayscale", "Rec601Luma", "-threshold", "50%", "pbm:" + pbm], check=True)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    colours8, colours30, bw = picture(EIGHT), picture(THIRTY), bilevel()
    sources = {"bw": bw, "c8": colours8, "c30": colours30}
    for key, image in sources.items():
        image.save(os.path.join(out, key + ".png"))
    written = []  # (tool, name, path)

    # Pillow: mode 1, palette 8 bits, RGB 24 bits, RGBA 32 bits.
    pil = {
        "pil-1": bw,
        "pil-8": colours30.quantize(colors=30, dither=Image.Dither.NONE),
        "pil-24": colours8,
        "pil-32": colours8.convert("RGBA"),
    }
    for name, image in pil.items():
        path = os.path.join(out, name + ".bmp")
        image.save(path, "BMP")
        written.append(("pillow", name, path))

    # ImageMagick: one source each, written as Windows 3, V5 and OS/2 1.x files.
    magick = [
        ("im3-1", "bw", ["-type", "bilevel"], "BMP3"),
        ("im3-4", "c8", ["-type", "palette"], "BMP3"),
        ("im3-8", "c30", ["-type", "palette"], "BMP3"),
        ("im3-24", "c8", ["-type", "truecolor"], "BMP3"),
        ("im5-1", "bw", ["-type", "bilevel"], "BMP"),
        ("im5-4", "c8", ["-type", "palette"], "BMP"),
        ("im5-8", "c30", ["-type", "palette"], "BMP"),
        ("im5-24", "c8", ["-type", "truecolor"], "BMP"),
        ("im5-32", "c8", ["-type", "truecolormatte"], "BMP"),
        ("os2-1", "bw", ["-type", "bilevel"], "BMP2"),
        ("os2-4", "c8", ["-type", "palette"], "BMP2"),
        ("os2-8", "c30", ["-type", "palette"], "BMP2"),
        ("os2-24", "c8", ["-type", "truecolor"], "BMP2"),
    ]
    for name, source, options, kind in magick:
        path = os.path.join(out, name + ".bmp")
        subprocess.run(["convert", os.path.join(out, source + ".png")] + options + ["-compress", "none", kind + ":" + path],
                       check=True)
        written.append(("magick", name, path))

    lines = []
    for tool, name, path in written:
        expected_bits = int(name.split("-")[1])
        with open(path, "rb") as f:
            data = f.read()
        if header(data)["bits"] != expected_bits:
            sys.exit("%s: the tool wrote %d bits, not %d" % (name, header(data)["bits"], expected_bits))
        for variant, b in variants(name, data):
            bmp = os.path.join(out, variant + ".bmp")
            with open(bmp, "wb") as f:
                f.write(b)
            pbm = os.path.join(out, variant + ".pbm")
            (pillow_render if tool == "pillow" else magick_render)(bmp, pbm)
            lines.append("%s %s\n" % (bmp, pbm))

    # Kinds that are not read: RLE 8 as ImageMagick writes it, and 16 bits.
    for name, source, extra in [("rle8", "c30", []), ("rgb16", "c8", None)]:
        path = os.path.join(out, name + ".bmp")
        if extra is None:
            subprocess.run(["convert", os.path.join(out, source + ".png"), "-define", "bmp:subtype=RGB565",
                            "BMP3:" + path], check=True)
        else:
            subprocess.run(["convert", os.path.join(out, source + ".png"), "-type", "palette", "-compress", "RLE",
                            "BMP3:" + path], check=True)
        lines.append("%s refused\n" % path)
    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
