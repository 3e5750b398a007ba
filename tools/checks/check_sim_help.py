#!/usr/bin/env python3
"""Checks that `kd-r310-sim --help` answers with its options and control commands, that
an unknown option, a missing value and a value that is not what the option takes are
refused with a message naming the option, and that the table of the simulator's
options in docs/simulator.md names every option the help lists.
   check_sim_help.py KD_R310_SIM OPTIONS_MD"""
import re
import subprocess
import sys


def main():
    simulator, readme = sys.argv[1], sys.argv[2]  # the page with the table of options
    failures = []

    def check(what, ok):
        print(("PASS " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    shown = subprocess.run([simulator, "--help"], capture_output=True, text=True)
    check("--help exits 0", shown.returncode == 0)
    check("--help starts with the usage", shown.stdout.startswith("usage: kd-r310-sim --link PATH"))
    check("--help lists the control commands", all(c in shown.stdout for c in ("power on|off", "notice online", "quit")))
    refused = subprocess.run([simulator, "--no-such-option"], capture_output=True, text=True)
    check("an unknown option is refused", refused.returncode != 0 and "--help" in refused.stderr)
    for args, named in ((["--baud", "x"], "--baud"), (["--baud"], "--baud"), (["--baud", "0"], "--baud"),
                        (["--baud", "9600x"], "--baud"), (["--baud=99999999999"], "--baud"),
                        (["--identity-delay", "-1"], "--identity-delay"), (["--power", "of"], "--power"),
                        (["--open-level", "up"], "--open-level"), (["--identity", "EPSON"], "--identity"),
                        (["--link"], "--link"), (["stray"], "stray")):
        bad = subprocess.run([simulator] + args, capture_output=True, text=True, timeout=10)
        check(" ".join(args) + " is refused with a message",
              bad.returncode == 2 and named in bad.stderr and bad.stdout == "")

    options = re.findall(r"^  (--[a-z-]+)", shown.stdout, re.MULTILINE)
    check("--help lists options", len(options) > 10)
    text = open(readme, encoding="utf-8").read()
    table = set(re.findall(r"^ *\| `(--[a-z-]+)", text, re.MULTILINE))
    table |= set(re.findall(r"^ *\| `--[a-z-]+[^|]*`, `(--[a-z-]+)", text, re.MULTILINE))
    for option in options:
        check("the table of options has " + option, option in table)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
