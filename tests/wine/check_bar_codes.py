#!/usr/bin/python3
"""Reads back the receipts of the bar code client: the picture of receipt N must hold
exactly what the client's N-th line "READ reader text" names, as zbarimg or ZXing's
reader finds it, and no receipt may be printed beyond those. The client claims twice,
on a printer that answers "KELDAR" and then "_EPSON", and prints the same codes after
each claim: the bytes after the second claim begin with those after the first.
The reader "zxing-bytes" compares the symbol's bytes in hex ("QRCode:D09F..."). Without
RECEIVED_BIN the client claims once.
   check_bar_codes.py RECEIPT_DIR JOB CLIENT_OUTPUT [RECEIVED_BIN]"""
import os
import subprocess
import sys
import time

CLAIM = bytes.fromhex("1b7400 1b3d01 1c610f 1d4942 1b3318 1b2100 1b7b00 1b5600".replace(" ", ""))


def settled(path, limit=60.0):
    """True once the picture exists and has stopped growing."""
    started, size = time.time(), -1
    while time.time() - started < limit:
        now = os.path.getsize(path) if os.path.exists(path) else -1
        if now > 0 and now == size:
            return True
        size = now
        time.sleep(0.2)
    return False


def zxing_text(form, png):
    out = subprocess.run(["ZXingReader", "-1", "-format", form, png], capture_output=True, text=True,
                         check=False).stdout.strip()
    # "FILE FORMAT "text"", one line a symbol
    if not out or '"' not in out:
        return None
    return out[out.index('"') + 1:out.rindex('"')]


def read(reader, png, text):
    if reader == "zxing-any":
        # "FORMAT:text", the picture tried at each quarter turn: ZXing's MaxiCode reader
        # finds only an upright symbol, as a scanner held at any angle would read it.
        from PIL import Image
        form = text.split(":", 1)[0]
        picture = Image.open(png)
        for turn in range(4):
            turned = png + ".turn%d.png" % turn
            picture.rotate(90 * turn, expand=True).save(turned)
            got = zxing_text(form, turned)
            os.remove(turned)
            if got is not None:
                return form + ":" + got
        return "nothing read"
    if reader == "zxing-bytes":
        # "FORMAT:HEX": the bytes of the symbol of that format, in hex.
        form = text.split(":", 1)[0]
        out = subprocess.run(["ZXingReader", "-bytes", "-format", form, png],
                             capture_output=True, check=False).stdout
        return form + ":" + out.hex().upper() if out else "nothing read"
    if reader == "zbar-supplement":
        # The main symbol and its supplement, each as zbar reads it, in order of their names.
        out = subprocess.run(["zbarimg", "-q", "-Supca.enable=1", "-Supce.enable=1", "-Sean2.enable=1",
                              "-Sean5.enable=1", png], capture_output=True, text=True, check=False).stdout
        return " ".join(sorted(out.split()))
    if reader == "zbar":
        out = subprocess.run(["zbarimg", "-q", "-Supca.enable=1", "-Supce.enable=1", png],
                             capture_output=True, text=True, check=False).stdout
        return out.rstrip("\n")
    out = subprocess.run(["ZXingReader", "-format", "PDF417,QRCode", png],
                         capture_output=True, text=True, check=False).stdout
    found = []
    for block in out.split("\n\n"):
        fields = dict(line.split(":", 1) for line in block.splitlines() if ":" in line)
        if "Format" in fields:
            text = fields.get("Text", "").strip()
            found.append(fields["Format"].strip() + ":" + (text[1:-1] if text.startswith('"') else text))
    return "\n".join(found)


def same_bytes_for_both_identities(received):
    with open(received, "rb") as f:
        line = f.read()
    first = line.find(CLAIM)
    second = line.find(CLAIM, first + 1)
    if first < 0 or second < 0:
        print("FAIL the line holds %s claims, not two" % ("no" if first < 0 else "one"))
        return False
    own = line[first + len(CLAIM):second]
    other = line[second + len(CLAIM):]
    if not own or not other.startswith(own):
        at = next((i for i, (a, b) in enumerate(zip(own, other)) if a != b), min(len(own), len(other)))
        print("FAIL after the second claim the bytes differ from offset %d of %d" % (at, len(own)))
        return False
    print("PASS %d bytes of bar codes the same for KELDAR and _EPSON" % len(own))
    return True


def main():
    folder, job, output = sys.argv[1:4]
    received = sys.argv[4] if len(sys.argv) > 4 else None
    with open(output, encoding="latin-1") as f:
        wanted = [line.rstrip("\r\n")[5:] for line in f if line.startswith("READ ")]
    failures = 0
    for n, line in enumerate(wanted, 1):
        reader, text = line.split(" ", 1)
        png = os.path.join(folder, "%s-%d.png" % (job, n))
        if not settled(png):
            print("FAIL receipt %d: no picture %s" % (n, png))
            failures += 1
            continue
        got = read(reader, png, text)
        if got != text:
            print("FAIL receipt %d (%s): read %r, expected %r" % (n, png, got, text))
            failures += 1
    extra = os.path.join(folder, "%s-%d.png" % (job, len(wanted) + 1))
    if os.path.exists(extra):
        print("FAIL a receipt beyond the %d the client printed: %s" % (len(wanted), extra))
        failures += 1
    if received and not same_bytes_for_both_identities(received):
        failures += 1
    if failures == 0:
        print("PASS %d receipts read back exactly" % len(wanted))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
