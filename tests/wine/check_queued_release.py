#!/usr/bin/python3
"""Reads the line of the queued-pictures release test: twice, the claim, pictures (each
its place, raster bands and back to the left) of which the last one on the line was cut
at the end of a band (where the fill it was in ended, or, with filler, where the band it
cut ends), then the kick, the claim and the print, whole.
With the script's OUTPUT as well (on a line paced like a UART at 9600 baud), the kick
half a second after the Release or Close answered within 2 s (its bytes are on the line
when it answers) and so did the next claim.
   check_queued_release.py RECEIVED_BIN [OUTPUT]"""
import sys

from check_transfers import AFTER, CLAIM, KICK, RASTER, band_length, report, settled

PLACE = (bytes.fromhex("1b61"), 3), (bytes.fromhex("1d4c"), 4)  # ESC a n, GS L nL nH


def walk(line, at, end):
    """Reads the pictures' commands from at to end; the error, or None when they are whole."""
    bands = 0
    while at < end:
        if line.startswith(RASTER, at):
            at += band_length(line, at)
            bands += 1
            continue
        for prefix, length in PLACE:
            if line.startswith(prefix, at):
                at += length
                break
        else:
            return "unexpected bytes at %d: %s" % (at, line[at:at + 16].hex(" "))
    if at != end:
        return "a band runs %d bytes into what follows" % (at - end)
    if bands == 0:
        return "no band of a picture"
    return None


def slow_calls(output):
    """The kicks and claims that took 2 s or more, by the script's TIME lines."""
    failures, times = [], 0
    with open(output, encoding="utf-8", errors="replace") as lines:
        for text in lines:
            words = text.split()
            if len(words) == 4 and words[0] == "TIME":
                times += 1
                if float(words[3]) >= 2:
                    failures.append("%s %s took %s s" % (words[1], words[2], words[3]))
    if times != 4:
        failures.append("%d of the 4 times of the kicks and claims" % times)
    return failures


def main():
    line = settled(sys.argv[1])
    follow = KICK + CLAIM + AFTER
    failures, at = [], line.find(CLAIM) + len(CLAIM)
    for round in (1, 2):
        if round > 1:
            if not line.startswith(CLAIM, at):
                failures.append("round %d: the claim does not come first" % round)
                break
            at += len(CLAIM)
        end = line.find(follow, at)
        if end < 0:
            failures.append("round %d: no whole kick, claim and print" % round)
            break
        error = walk(line, at, end)
        if error:
            failures.append("round %d: %s" % (round, error))
        at = end + len(follow)
    if not failures and at != len(line):
        failures.append("bytes after the last print: %s" % line[at:at + 32].hex(" "))
    if len(sys.argv) > 2:
        failures += slow_calls(sys.argv[2])
    return report(failures, "the cut pictures ended at their bands; the kicks, claims and prints are whole")


if __name__ == "__main__":
    sys.exit(main())
