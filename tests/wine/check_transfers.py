#!/usr/bin/python3
"""Reads the line of the two-process transfer test: every transfer whole (a transaction's
two parts one run), the bit image
intact, the poll thread's FS a 15 only between transfers, and exactly as many drawer kicks
on the line as the kicking process counted successes.
   check_transfers.py RECEIVED_BIN CLIENT_OUTPUT"""
import os
import re
import sys
import time

KICK = bytes([0x1B, 0x70, 0x00, 0x64, 0x64])
STATUS_ON = bytes([0x1C, 0x61, 0x0F])
CLAIM = bytes.fromhex("1b7400 1b3d01 1c610f 1d4942 1b3318 1b2100 1b7b00 1b5600".replace(" ", ""))
# PrintNormal(2, "after" & vbLf) as the line carries it as the first print after a claim
# (the justification, which the claim did not set, and the text: the claim's line spacing
# and plain characters hold), and a raster band's start.
AFTER = bytes.fromhex("1b6100") + b"after\n"
RASTER = bytes.fromhex("1d7630")  # GS v 0 m xL xH yL yH
HEADER = 8


def band_length(line, at):
    """The bytes of the raster band whose header starts at at."""
    header = line[at:at + HEADER]
    return HEADER + (header[4] + 256 * header[5]) * (header[6] + 256 * header[7])


def report(failures, passed):
    """Prints each failure, or passed when there is none; the exit status of the check."""
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("PASS", passed)
    return 1 if failures else 0


def receipt_line(i):
    return ("R%04d " % i + chr(65 + i % 26) * 44 + "\n").encode()


def block(first):
    return b"".join(receipt_line(i) for i in range(first, first + 100))


def settled(path, quiet=2.0, limit=90.0):
    """The simulator's record once it has stopped growing (it reads at the line rate)."""
    started, size, since = time.time(), -1, time.time()
    while time.time() - started < limit:
        now = os.path.getsize(path) if os.path.exists(path) else 0
        if now != size:
            size, since = now, time.time()
        elif time.time() - since >= quiet:
            break
        time.sleep(0.1)
    return open(path, "rb").read()


def main():
    line = settled(sys.argv[1])
    output = open(sys.argv[2], errors="replace").read()
    failures = []

    def check(what, ok):
        print(("PASS " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    check("the claim comes first", line.startswith(CLAIM))
    transfers = []  # (start, end) of every transfer the client made whole
    for part in range(4):
        text = block(part * 100)
        at = line.find(text)
        check("receipt part %d reached the line in one piece" % part, at >= 0)
        if at >= 0:
            transfers.append((at, at + len(text)))
    second, third = line.find(block(200)), line.find(block(300))
    check("the transaction of parts 2 and 3 is one run, in order", 0 <= second < third)
    if 0 <= second < third:
        transfers.append((second, third + len(block(300))))
    image = line.find(bytes([0x1D, 0x2A]))
    check("a bit image is defined", image >= 0)
    if image >= 0:
        x, y = line[image + 2], line[image + 3]
        check("it is 200 x 120 dots (GS * %d %d)" % (x, y), x * 8 >= 200 and x * 8 < 232 and y * 8 == 120)
        end = image + 4 + x * y * 8
        check("its %d bytes are followed by its print command" % (x * y * 8), line[end:end + 2] == bytes([0x1D, 0x2F]))
        transfers.append((image, end))
    kicks = [m.start() for m in re.finditer(re.escape(KICK), line)]
    notices = [m.start() for m in re.finditer(re.escape(STATUS_ON), line)][1:]  # past the claim's
    inside = [p for p in kicks + notices for (a, b) in transfers if a < p < b]
    check("no kick or FS a 15 inside a transfer", not inside)
    check("the on-line notice was answered", len(notices) >= 1)
    counted = re.search(r"KICKS (\d+) (\d+) 0", output)
    check("the kicker reported its count", counted is not None)
    if counted:
        check("kicks on the line (%d) = kicks that returned 0 (%s)" % (len(kicks), counted.group(1)),
              len(kicks) == int(counted.group(1)))
        check("the kicker kicked during the job", int(counted.group(1)) > 0)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
