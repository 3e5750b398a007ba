#!/usr/bin/python3
"""Reads back the receipt of the scripts client: the simulated printer replays the bytes
it received, and each of the client's lines (LINES of them) must have defined at least
one user-defined character and printed it between ESC % 1 and ESC % 0, and the defined
cells must hold dots (the text engine drew something). With SAVE the received bytes are
kept there (the gallery's recording).
   check_drawn_text.py HOST_BUILD RECEIVED LINES [SAVE]"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    host, received, lines = sys.argv[1], sys.argv[2], int(sys.argv[3])
    out = tempfile.mkdtemp(prefix="kd-drawn-")
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run([os.path.join(host, "kd-r310-sim"), "--replay", received, "--out-dir", out, "--job", "scripts"],
                   check=True, env=env)
    log = open(os.path.join(out, "scripts.log"), encoding="utf-8").read().splitlines()
    status = 0
    drawn_lines = 0
    definitions = inked = 0
    pending = False
    for entry in log:
        if entry.startswith("ESC & "):
            definitions += 1
            inked += any(b != "00" for b in entry.split(";")[0].split()[7:])
        elif entry.startswith("ESC % 01"):
            pending = True
        elif entry.startswith("LF") and pending:
            drawn_lines += 1
            pending = False
    for what, ok in (("every line drew user-defined characters", drawn_lines >= lines),
                     ("characters were defined", definitions > 0),
                     ("most defined cells hold dots", inked * 2 > definitions)):
        print(("PASS " if ok else "FAIL ") + what + f" ({drawn_lines} lines, {definitions} cells, {inked} inked)")
        status |= 0 if ok else 1
    if len(sys.argv) > 4:
        shutil.copyfile(received, sys.argv[4])
    shutil.rmtree(out, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
