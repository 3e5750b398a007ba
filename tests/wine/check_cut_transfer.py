#!/usr/bin/python3
"""Reads the line of the cut-transfer test: the bit image that was cut is completed to its
full size with zero bytes, and the kick, the claim and the print that follow are whole.
   check_cut_transfer.py RECEIVED_BIN"""
import sys

from check_transfers import CLAIM, KICK, settled

AFTER = bytes.fromhex("1b6100 1b3318".replace(" ", "")) + b"after\n" + bytes.fromhex("1d2100")
BIT_IMAGE = bytes.fromhex("1d2a")


def main():
    line = settled(sys.argv[1])
    start = line.find(BIT_IMAGE)
    if start < 0:
        print("FAIL no bit image on the line")
        return 1
    x, y = line[start + 2], line[start + 3]
    end = start + 4 + x * y * 8
    data, rest = line[start + 4:end], line[end:]
    failures = []
    if len(data) != x * y * 8:
        failures.append("the bit image is %d bytes short" % (x * y * 8 - len(data)))
    elif data[-64:] != bytes(64):
        failures.append("the bit image does not end in filler")
    if rest != KICK + CLAIM + AFTER:
        failures.append("after the bit image: %s" % rest[:64].hex(" "))
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("PASS the cut bit image was completed; the kick, the claim and the print are whole")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
