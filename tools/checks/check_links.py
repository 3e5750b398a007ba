#!/usr/bin/env python3
"""Checks that every relative link and picture of the repository's Markdown pages
(README.md, CONTRIBUTING.md, docs/*.md) names a file or folder that exists.
   check_links.py SOURCE_DIR"""
import glob
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def main():
    root = sys.argv[1]
    pages = [os.path.join(root, p) for p in ("README.md", "CONTRIBUTING.md")]
    pages += sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    failures = 0
    for page in pages:
        if not os.path.exists(page):
            continue
        text = open(page, encoding="utf-8").read()
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            path = os.path.normpath(os.path.join(os.path.dirname(page), target.split("#")[0]))
            ok = os.path.exists(path)
            if not ok:
                failures += 1
            print(("PASS " if ok else "FAIL ") + os.path.relpath(page, root) + ": " + target)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
