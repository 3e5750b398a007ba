#!/usr/bin/python3
"""The README's gallery: receipts rendered by the simulated printer from recorded bytes.

  gallery.py SIMULATOR make   [--gallery DIR]   render every picture into the gallery
  gallery.py SIMULATOR check  [--gallery DIR]   fail when a picture differs from what the
                                                simulator renders for its bytes now

The gallery's pictures and where their bytes come from are listed in DIR/gallery.txt
(default docs/gallery), one a line: the picture's name and the recorded byte stream,
relative to the repository (the golden receipts' .bin files, or a stream of the gallery's
own such as the demo's). A picture is the first receipt of its stream (up to the first
cut).
"""
import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

ROOT = pathlib.Path(__file__).resolve().parents[2]


def entries(gallery):
    for line in (gallery / "gallery.txt").read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            name, source = line.split()[:2]
            yield name, ROOT / source


def render(simulator, source, out_dir, name):
    subprocess.run([simulator, "--replay", str(source), "--out-dir", str(out_dir), "--job", name], check=True,
                   stdout=subprocess.DEVNULL)
    return out_dir / f"{name}-1.png"


def same_pixels(a, b):
    with Image.open(a) as first, Image.open(b) as second:
        if first.size != second.size:
            return False
        return ImageChops.difference(first.convert("L"), second.convert("L")).getbbox() is None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("simulator")
    parser.add_argument("action", choices=["make", "check"])
    parser.add_argument("--gallery", default=str(ROOT / "docs" / "gallery"))
    args = parser.parse_args()
    gallery = pathlib.Path(args.gallery)
    faults = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, source in entries(gallery):
            rendered = render(args.simulator, source, pathlib.Path(scratch), name)
            picture = gallery / f"{name}.png"
            if args.action == "make":
                shutil.copyfile(rendered, picture)
                print(f"gallery: {picture.relative_to(ROOT) if picture.is_relative_to(ROOT) else picture}")
            elif not picture.exists() or not same_pixels(rendered, picture):
                print(f"gallery: {name}.png is not what the simulator renders for {source.name}")
                faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
