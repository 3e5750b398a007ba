#!/usr/bin/env python3
"""Reads back the support log that a client under Wine left with the log at its detailed level.

  check_support_log.py PREFIX RECEIVED CALL_PREFIX...

The log is C:\\Keldar\\KD-R310 support.log of the Wine prefix PREFIX.
Every line must have the log's form; the bytes of the TX lines, in order, must be the bytes
the simulated printer received; each CALL_PREFIX must begin the text of a CALL line (a call
with its arguments and result); the lines must come from more than one process when the
client started a peer; status and power changes must be there.
"""
import re
import sys

LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} P(\d+) T\d+ (\S+) (CALL|PORT|STATUS|TX|RX|ERROR) (.*)$")


def main():
    prefix, received_path, *calls = sys.argv[1:]
    log_path = prefix + "/drive_c/Keldar/KD-R310 support.log"
    failures = 0

    def check(what, ok, detail=""):
        nonlocal failures
        print(("PASS " if ok else "FAIL ") + what + (": " + detail if detail and not ok else ""))
        failures += 0 if ok else 1

    with open(log_path, "rb") as f:
        raw = f.read()
    check("lines end in CR LF", raw.endswith(b"\r\n") and raw.count(b"\r\n") == raw.count(b"\n"))
    lines = raw.decode("latin-1").split("\r\n")[:-1]
    parsed = []
    for line in lines:
        m = LINE.match(line)
        if not m:
            check("line form", False, line)
            continue
        parsed.append(m.groups())
    check("every line has the log's form (%d lines)" % len(lines), len(parsed) == len(lines))
    tx = bytes(int(h, 16) for p in parsed if p[2] == "TX" for h in p[3].split())
    with open(received_path, "rb") as f:
        received = f.read()
    check("TX lines hold the %d bytes the printer received" % len(received), tx == received,
          "logged %d bytes" % len(tx))
    check("RX lines hold what the printer said", any(p[2] == "RX" for p in parsed))
    texts = [p[3] for p in parsed if p[2] == "CALL"]
    for prefix in calls:
        check("call " + prefix, any(t.startswith(prefix) for t in texts), "the calls logged: " + " | ".join(texts))
    check("CALL lines name the device", all(p[1] == "Receipt" for p in parsed if p[2] == "CALL"))
    check("lines of two processes", len({p[0] for p in parsed if p[2] == "CALL"}) >= 2)
    check("the port's open", any(p[2] == "PORT" and p[3].startswith("port COM3 opened") for p in parsed))
    status = [p[3] for p in parsed if p[2] == "STATUS"]
    check("status blocks", any(s.startswith("status block ") for s in status))
    check("power changes", any(s.startswith("CTS off") for s in status) and any(s.startswith("CTS on") for s in status))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
