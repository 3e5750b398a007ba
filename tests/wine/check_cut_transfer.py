#!/usr/bin/python3
"""Reads the line of the cut-transfer test: the picture that was cut (raster bands, sent
as one transfer) is completed to its full size with zero bytes, and the kick, the claim
and the print that follow are whole.
   check_cut_transfer.py RECEIVED_BIN"""
import sys

from check_transfers import CLAIM, KICK, settled

AFTER = bytes.fromhex("1b6100 1b3318".replace(" ", "")) + b"after\n" + bytes.fromhex("1d2100")
RASTER = bytes.fromhex("1d7630")  # GS v 0
HEADER = 8  # GS v 0 m xL xH yL yH
HEIGHT = 960  # the rows of the picture the setup makes (512 x 960)


def transfer_length(row_bytes, band_rows):
    """The bytes of the picture's bands: every band but the last holds band_rows rows."""
    total, top = 0, 0
    while top < HEIGHT:
        rows = min(band_rows, HEIGHT - top)
        total += HEADER + row_bytes * rows
        top += rows
    return total


def main():
    line = settled(sys.argv[1])
    start = line.find(RASTER)
    if start < 0:
        print("FAIL no raster picture on the line")
        return 1
    header = line[start:start + HEADER]
    row_bytes, band_rows = header[4] + 256 * header[5], header[6] + 256 * header[7]
    end = start + transfer_length(row_bytes, band_rows)
    data, rest = line[start:end], line[end:]
    failures = []
    if len(data) != end - start:
        failures.append("the picture is %d bytes short" % (end - start - len(data)))
    elif data[-64:] != bytes(64):
        failures.append("the picture does not end in filler")
    if rest != KICK + CLAIM + AFTER:
        failures.append("after the picture: %s" % rest[:64].hex(" "))
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("PASS the cut picture was completed; the kick, the claim and the print are whole")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
