#!/usr/bin/env python3
"""Compares the soak applications' results with what reached the printer.

  analyze_soak.py RUN_DIR

RUN_DIR holds logs/<app>.log (one line per call: "<tag>-<n> <kind> <result> <ms>", a
"<tag> claim <result> <ms>" line for each claim and "EXIT" at a normal end),
logs/killed.log (the applications killed, one a line) and received.log, the simulated
printer's decoded command log. A receipt is whole when its seven lines and PrintNormal's
closing GS ! 0 are on the line in order. Prints the counts and exits 1 on any loss: a
receipt reported printed that is not whole on the line, a receipt whole on the line whose
call reported a failure, bytes out of place, a kick reported done that never reached the
printer, a call over 10 s, an application that ended without being killed.

Not losses, counted apart: receipt lines cut short by a call that did not report success
(killed, or failed), and zero filler the printer ignores, where it ended a command cut
right after its prefix byte or followed a command that had already ended (a serving
process killed inside a write cannot say whether its last chunk went out).
"""
import collections
import pathlib
import re
import sys

RECEIPT_LINE = re.compile(r'^TEXT "SOAK (\S+) (BEGIN|L[1-5]|END)"$')
TRAILER = "GS ! 00 "  # PrintNormal's last command: the character size back to normal
CUT_PREFIX = re.compile(r"^UNKNOWN (1B|1C|1D) 00 ")  # a command cut after its prefix, ended by filler
KICK = re.compile(r"^ESC p ([0-9A-F]{2})\b")
PARTS = ["BEGIN", "L1", "L2", "L3", "L4", "L5", "END"]
WHOLE = PARTS + ["TRAILER"]
SLOW_MS = 10_000


def read_lines(path):
    return path.read_text(encoding="utf-8", errors="replace").splitlines() if path.exists() else []


def calls(logs):
    """Every call result: (app, id, kind, result, ms), and per app the runs begun (each run
    logs its claims under its tag, again after a lost claim) and ended."""
    out, begun, ended = [], collections.defaultdict(set), collections.Counter()
    for log in sorted(logs.glob("*.log")):
        app = log.stem
        if app in ("killed", "exits", "faults"):
            continue
        for line in read_lines(log):
            line = line.strip()
            if line == "EXIT":
                ended[app] += 1
                continue
            fields = line.split()
            if len(fields) != 4:
                continue
            ident, kind, result, ms = fields
            if kind == "claim":
                begun[app].add(ident)
            out.append((app, ident, kind, int(result), int(ms)))
    return out, begun, ended


def cut_start(fragment):
    """True for the beginning of a receipt's first line, cut short."""
    return "SOAK printer.1-1 BEGIN".startswith(re.sub(r"[0-9]+", "1", fragment)) and fragment != ""


def printed(received):
    """Per receipt id, the parts seen on the line in order; the kicks per pin; the receipt
    lines cut short (per id: a receipt's next line that ends early, as when its call was cut
    by a kill or a failure); the runs of zero filler between commands; stray lines."""
    parts, kicks, cut, stray = collections.defaultdict(list), collections.Counter(), collections.Counter(), []
    current = None  # the receipt in progress on the line
    surplus, previous = 0, None
    before_previous = None
    for previous, line in zip([None] + received, received):
        if line.startswith(TRAILER) and previous == "LF    ; print and line feed" and before_previous:
            ended_receipt = RECEIPT_LINE.match(before_previous)
            if ended_receipt and ended_receipt.group(2) == "END":
                parts[ended_receipt.group(1)].append("TRAILER")
        before_previous = previous
        match = RECEIPT_LINE.match(line)
        if match:
            current = match.group(1)
            parts[current].append(match.group(2))
        elif line.startswith("TEXT "):
            if current and len(parts[current]) < len(PARTS):
                expected = 'TEXT "SOAK %s %s' % (current, PARTS[len(parts[current])])
                if line.endswith('"') and expected.startswith(line[:-1]):
                    cut[current] += 1
                    current = None
                    continue
            if line.endswith('"') and cut_start(line[len('TEXT "'):-1]):
                cut[None] += 1  # a receipt cut inside its first line: its id is not on the line
                continue
            stray.append(line)
        elif CUT_PREFIX.match(line):
            surplus += 1  # the filler that ends a command cut right after its prefix
        elif line.startswith("UNKNOWN 00 "):
            # Zero bytes after a command had ended: filler of a serving process killed
            # inside a write, which cannot say whether its last chunk went out. The
            # printer ignores them; each run is counted once.
            if previous is None or not previous.startswith("UNKNOWN 00 "):
                surplus += 1
        elif "not a command of this printer" in line:
            stray.append(line)
        kick = KICK.match(line)
        if kick:
            kicks[int(kick.group(1), 16) & 1] += 1
    return parts, kicks, cut, surplus, stray


def main(run):
    run = pathlib.Path(run)
    results, begun, ended = calls(run / "logs")
    parts, kicks, cut, surplus, stray = printed(read_lines(run / "received.log"))
    killed = collections.Counter(read_lines(run / "logs" / "killed.log"))

    receipts = [r for r in results if r[2] == "receipt"]
    whole = {ident for ident, seen in parts.items() if seen == WHOLE}
    reported_not_whole = [r for r in receipts if r[3] == 0 and r[1] not in whole]
    whole_but_failed = [r for r in receipts if r[3] != 0 and r[1] in whole]
    doubled = [ident for ident, seen in parts.items() if len(seen) > len(WHOLE)]
    slow = [r for r in results if r[4] > SLOW_MS]
    reported = {r[1] for r in receipts if r[3] == 0}
    cut_unreported = cut[None] + sum(1 for ident in cut if ident is not None and ident not in reported)
    kicks_ok = collections.Counter(0 if r[0] == "drawer1" else 1 for r in results if r[2] == "kick" and r[3] == 0)
    kicks_lost = sum(max(0, kicks_ok[pin] - kicks[pin]) for pin in (0, 1))
    crashes = sum(max(0, len(begun[app]) - ended[app] - killed[app]) for app in begun)

    counts = [
        ("receipts asked", len(receipts)),
        ("receipts reported printed", sum(1 for r in receipts if r[3] == 0)),
        ("receipts whole on the line", len(whole)),
        ("receipts reported printed, not whole", len(reported_not_whole)),
        ("receipts whole, reported failed", len(whole_but_failed)),
        ("receipts printed twice", len(doubled)),
        ("receipts cut short, not reported printed", cut_unreported),
        ("bytes out of place (stray text, unknown commands)", len(stray)),
        ("filler after a cut prefix or an ended command", surplus),
        ("kicks reported done", sum(kicks_ok.values())),
        ("kicks on the line", sum(kicks.values())),
        ("kicks reported done, not on the line", kicks_lost),
        ("calls over 10 s", len(slow)),
        ("applications killed", sum(killed.values())),
        ("applications ended on their own (crashes)", crashes),
    ]
    for name, value in counts:
        print(f"{name:52} {value}")
    for label, rows in (("not whole", reported_not_whole), ("whole but failed", whole_but_failed), ("slow", slow)):
        for row in rows[:10]:
            print(f"  {label}: {row}")
    for line in stray[:10]:
        print(f"  stray: {line}")
    lost = (len(reported_not_whole) + len(whole_but_failed) + len(doubled) + len(stray) + kicks_lost + len(slow)
            + crashes)
    print("soak: " + ("no loss" if lost == 0 else f"{lost} faults"))
    return 0 if lost == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
