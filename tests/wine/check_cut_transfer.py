#!/usr/bin/python3
"""Reads the line of the cut-transfer test: the band of the picture that was cut (raster
bands, sent as one transfer) is completed to its own length with zero bytes, no later
band follows, and the kick, the claim and the print that come next are whole.
   check_cut_transfer.py RECEIVED_BIN"""
import sys

from check_transfers import AFTER, CLAIM, KICK, RASTER, band_length, report, settled



def main():
    line = settled(sys.argv[1])
    start = line.find(RASTER)
    if start < 0:
        print("FAIL no raster picture on the line")
        return 1
    # The bands one after another: the last one on the line is the one that was cut.
    band = start
    while True:
        length = band_length(line, band)
        if line[band + length:band + length + len(RASTER)] != RASTER:
            break
        band += length
    data, rest = line[band:band + length], line[band + length:]
    failures = []
    if len(data) != length:
        failures.append("the cut band is %d bytes short" % (length - len(data)))
    elif data[-1:] != bytes(1):
        failures.append("the cut band does not end in filler")
    if rest != KICK + CLAIM + AFTER:
        failures.append("after the cut band: %s" % rest[:64].hex(" "))
    return report(failures, "the cut band was completed; the kick, the claim and the print are whole")


if __name__ == "__main__":
    sys.exit(main())
