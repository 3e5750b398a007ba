#!/usr/bin/python3
"""The simulated printer's picture of a run equals its golden receipt, dot for dot.
   check_golden_picture.py PICTURE GOLDEN"""
import os
import sys
import time

from PIL import Image


def main():
    picture, golden = sys.argv[1:3]
    for _ in range(300):
        if os.path.exists(picture):
            break
        time.sleep(0.1)
    if not os.path.exists(picture):
        print("FAIL no picture %s" % picture)
        return 1
    got = Image.open(picture).convert("1")
    want = Image.open(golden).convert("1")
    if got.size != want.size or got.tobytes() != want.tobytes():
        print("FAIL %s is not its golden receipt %s" % (picture, golden))
        return 1
    print("PASS the picture is its golden receipt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
