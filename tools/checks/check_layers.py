#!/usr/bin/env python3
"""Checks that the folders under src/ form floors whose includes only look down.

Each folder has a floor; a file may include headers of its own folder and of folders on
lower floors. Two folders on the same floor (the two devices) never include each other,
and nothing includes the top floor. Prints every include that breaks the rule and exits
non-zero when there is one.
"""
import pathlib
import re
import sys

FLOORS = {
    "platform": 0,
    "base": 1,
    "automation": 2,
    "port": 3,
    "device": 4,
    "printer": 5,
    "drawer": 5,
    "module": 6,
}
TOP = max(FLOORS.values())
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    return path.split("/", 1)[0]


def main(src):
    root = pathlib.Path(src)
    faults = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".inc"):
            continue
        here = folder_of(file.relative_to(root).as_posix())
        if here not in FLOORS:
            faults.append(f"{file}: folder {here} has no floor")
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue
            there = folder_of(match.group(1))
            if there not in FLOORS:
                faults.append(f"{file}:{number}: includes {match.group(1)} outside the floors")
            elif there == here:
                continue
            elif FLOORS[there] == TOP:
                faults.append(f"{file}:{number}: includes the top floor ({match.group(1)})")
            elif FLOORS[there] >= FLOORS[here]:
                faults.append(f"{file}:{number}: {here} includes {match.group(1)}, which is not below it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
