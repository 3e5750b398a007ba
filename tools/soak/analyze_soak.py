#!/usr/bin/env python3
"""Compares the soak applications' results with what reached the printer.

  analyze_soak.py RUN_DIR

RUN_DIR holds logs/<app>.log (one line per call: "<tag>-<n> <kind> <result> <ms>", a
"<tag> claim <result> <ms>" line for each claim and "EXIT" at a normal end),
logs/killed.log (the applications killed, one a line), logs/faults.log (the faults
injected) and received.log, the simulated printer's decoded command log. A receipt is
whole when its seven lines are on the line in order, each followed at once by its line
feed (the receipt's last byte is the last one's). Bytes that reached the printer while it
was switched off are on no receipt and open no drawer (the simulator logs them apart, and
a power cut drops the command it was reading). Prints the counts and exits 1 on any loss:
a receipt reported printed that is not whole on the line, a receipt whole on the line
whose call reported a failure, a receipt printed twice, bytes out of place, a kick
reported done that the printer did not take while it was on, a call over 10 s, an
application still inside a call 30 s after the stop (logs/unanswered.log), an application
that ended without being killed.

Not losses, counted apart: receipt lines cut short by a call that did not report success
(killed, failed, or cut by a power cut), and zero filler the printer ignores, where it
ended a command cut right after its prefix byte or followed a command that had already
ended (a serving process killed inside a write cannot say whether its last chunk went
out).
"""
import collections
import pathlib
import re
import sys

RECEIPT_LINE = re.compile(r'^TEXT "SOAK (\S+) (BEGIN|L[1-5]|END)"$')
LINE_FEED = "LF    ; print and line feed"
CUT_PREFIX = re.compile(r"^UNKNOWN (1B|1C|1D) 00 ")  # a command cut after its prefix, ended by filler
KICK = re.compile(r"^ESC p ([0-9A-F]{2})\b")
KICK_BYTES = re.compile(rb"\x1bp([\x00\x01\x30\x31])")
SWITCHED_OFF = "OFF "  # bytes the printer received while switched off, in hex
POWER = re.compile(r"^POWER (on|off)\b( [0-9A-F]{2})?")
PARTS = ["BEGIN", "L1", "L2", "L3", "L4", "L5", "END"]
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


class Line:
    """What the printer took off the line, from the simulated printer's decoded log."""

    def __init__(self):
        self.parts = collections.defaultdict(list)  # per receipt id, its lines seen, in order
        self.kicks = collections.Counter()  # per pin, the kicks the printer took while on
        self.kicks_off = collections.Counter()  # per pin, kick commands that reached it switched off
        self.cut = collections.Counter()  # per receipt id, its lines cut short (None: the id was cut)
        self.stray = []
        self.surplus = 0  # runs of zero filler between commands
        self.power = collections.Counter()  # "off", "off inside a command", "on"
        self.bytes_off = 0
        self._off = b""  # the bytes of the current run received switched off


def printed(received):
    """Reads the decoded log: per receipt id the parts seen on the line in order (a line
    counts when its line feed follows it at once), the kicks per pin, the receipt lines cut
    short (a receipt's next line that ends early, as when its call was cut by a kill, a
    failure or a power cut), the runs of zero filler between commands, what reached the
    printer while it was switched off, and stray lines."""
    seen = Line()
    current = None  # the receipt in progress on the line
    for index, line in enumerate(received):
        previous = received[index - 1] if index else None
        following = received[index + 1] if index + 1 < len(received) else None
        if line.startswith(SWITCHED_OFF):
            data = bytes.fromhex(line[len(SWITCHED_OFF):].split(";")[0])
            seen.bytes_off += len(data)
            seen._off += data
            continue
        if seen._off:
            for kick in KICK_BYTES.finditer(seen._off):
                seen.kicks_off[kick.group(1)[0] & 1] += 1
            seen._off = b""
        power = POWER.match(line)
        if power:
            seen.power["off inside a command" if power.group(2) else power.group(1)] += 1
            current = None
            continue
        match = RECEIPT_LINE.match(line)
        if match:
            current = match.group(1)
            ended = following == LINE_FEED
            seen.parts[current].append(match.group(2) if ended else match.group(2) + " without its line feed")
        elif line.startswith("TEXT "):
            if current and len(seen.parts[current]) < len(PARTS):
                expected = 'TEXT "SOAK %s %s' % (current, PARTS[len(seen.parts[current])])
                if line.endswith('"') and expected.startswith(line[:-1]):
                    seen.cut[current] += 1
                    current = None
                    continue
            if line.endswith('"') and cut_start(line[len('TEXT "'):-1]):
                seen.cut[None] += 1  # a receipt cut inside its first line: its id is not on the line
                continue
            seen.stray.append(line)
        elif CUT_PREFIX.match(line):
            seen.surplus += 1  # the filler that ends a command cut right after its prefix
        elif line.startswith("UNKNOWN 00 "):
            # Zero bytes after a command had ended: filler of a serving process killed
            # inside a write, which cannot say whether its last chunk went out. The
            # printer ignores them; each run is counted once.
            if previous is None or not previous.startswith("UNKNOWN 00 "):
                seen.surplus += 1
        elif "not a command of this printer" in line:
            seen.stray.append(line)
        kick = KICK.match(line)
        if kick:
            seen.kicks[int(kick.group(1), 16) & 1] += 1
    for kick in KICK_BYTES.finditer(seen._off):
        seen.kicks_off[kick.group(1)[0] & 1] += 1
    return seen


def faults(path):
    """The faults injected, by kind, from the soak's log of them."""
    counts = collections.Counter()
    for line in read_lines(path):
        fields = line.split()
        if len(fields) >= 3 and (fields[1], fields[2]) in (("power", "off"), ("cover", "open"), ("paper", "out")):
            counts[fields[1]] += 1
        elif len(fields) >= 2 and fields[1] == "kill":
            counts["kill"] += 1
    return counts


def main(run):
    run = pathlib.Path(run)
    results, begun, ended = calls(run / "logs")
    seen = printed(read_lines(run / "received.log"))
    killed = collections.Counter(read_lines(run / "logs" / "killed.log"))
    unanswered = collections.Counter(read_lines(run / "logs" / "unanswered.log"))
    injected = faults(run / "logs" / "faults.log")

    receipts = [r for r in results if r[2] == "receipt"]
    whole = {ident for ident, parts in seen.parts.items() if parts == PARTS}
    reported_not_whole = [r for r in receipts if r[3] == 0 and r[1] not in whole]
    whole_but_failed = [r for r in receipts if r[3] != 0 and r[1] in whole]
    doubled = [ident for ident, parts in seen.parts.items() if len(parts) > len(PARTS)]
    slow = [r for r in results if r[4] > SLOW_MS]
    reported = {r[1] for r in receipts if r[3] == 0}
    cut_unreported = seen.cut[None] + sum(1 for ident in seen.cut if ident is not None and ident not in reported)
    kick_calls = [r for r in results if r[2] == "kick"]
    kicks_ok = collections.Counter(0 if r[0] == "drawer1" else 1 for r in kick_calls if r[3] == 0)
    # A kick that reached the printer switched off opened nothing: it is not on the line.
    kicks_lost = sum(max(0, kicks_ok[pin] - seen.kicks[pin]) for pin in (0, 1))
    crashes = sum(max(0, len(begun[app]) - ended[app] - killed[app] - unanswered[app]) for app in begun)

    counts = [
        ("faults injected: power cuts / cover / paper / kills",
         "%d / %d / %d / %d" % (injected["power"], injected["cover"], injected["paper"], injected["kill"])),
        ("power cuts inside a command / between commands",
         "%d / %d" % (seen.power["off inside a command"], seen.power["off"])),
        ("bytes that reached the printer switched off", seen.bytes_off),
        ("receipts asked", len(receipts)),
        ("receipts reported printed", sum(1 for r in receipts if r[3] == 0)),
        ("receipts whole on the line", len(whole)),
        ("receipts reported printed, not whole", len(reported_not_whole)),
        ("receipts whole, reported failed", len(whole_but_failed)),
        ("receipts printed twice", len(doubled)),
        ("receipts cut short, not reported printed", cut_unreported),
        ("bytes out of place (stray text, unknown commands)", len(seen.stray)),
        ("filler after a cut prefix or an ended command", seen.surplus),
        ("kicks asked", len(kick_calls)),
        ("kicks reported done", sum(kicks_ok.values())),
        ("kicks on the line", sum(seen.kicks.values())),
        ("kicks that reached the printer switched off", sum(seen.kicks_off.values())),
        ("kicks reported done, not on the line", kicks_lost),
        ("calls over 10 s", len(slow)),
        ("applications killed", sum(killed.values())),
        ("applications in a call with no answer at the end", sum(unanswered.values())),
        ("applications ended on their own (crashes)", crashes),
    ]
    for name, value in counts:
        print(f"{name:52} {value}")
    for label, rows in (("not whole", reported_not_whole), ("whole but failed", whole_but_failed), ("slow", slow)):
        for row in rows[:10]:
            print(f"  {label}: {row} {' '.join(seen.parts.get(row[1], [])) or 'nothing on the line'}")
    for line in seen.stray[:10]:
        print(f"  stray: {line}")
    lost = (len(reported_not_whole) + len(whole_but_failed) + len(doubled) + len(seen.stray) + kicks_lost + len(slow)
            + sum(unanswered.values()) + crashes)
    print("soak: " + ("no loss" if lost == 0 else f"{lost} faults"))
    return 0 if lost == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
