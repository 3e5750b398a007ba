#!/usr/bin/python3
"""Reads back the receipt of the scripts client. The simulated printer replays the bytes
it received; the drawn lines must each have printed user-defined characters whose cells
hold dots, and Tesseract (with Debian's language packs) must read each line's words back:
the line is cut out of the picture, scaled up three times and read in its language, and
passes when the words it read are at least 70 % alike to those printed (Thai at 24 dots
loses a stroke here and there). With SAVE the received bytes are kept there (the
gallery's recording). Every line's price must end in the same column.
   check_drawn_text.py HOST_BUILD RECEIVED [SAVE]"""
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

# The client's lines in order, with their Tesseract language; those drawn by the engine.
LINES = [
    ("ell", "Καφές ελληνικός", False),
    ("tur", "Türk kahvesi şekerli", False),
    ("heb", "קפה שחור", True),
    ("ara", "قهوة عربية", True),
    ("tha", "กาแฟเย็น", True),
    ("vie", "Cà phê sữa đá", True),
    ("jpn", "コーヒー", True),
    ("chi_sim", "咖啡", True),
    ("kor", "커피", True),
]
ALIKE = 0.7
MERGE_GAP = 4  # rows: accents a little above their letters belong to the same line


def bands(img):
    """The rows of ink, as (top, bottom) ranges, near ones merged."""
    w, h = img.size
    px = img.load()
    inked = [any(px[x, y] < 128 for x in range(w)) for y in range(h)]
    found = []
    y = 0
    while y < h:
        if inked[y]:
            top = y
            while y < h and inked[y]:
                y += 1
            if found and top - found[-1][1] < MERGE_GAP:
                found[-1] = (found[-1][0], y)
            else:
                found.append((top, y))
        y += 1
    return found


def ocr(img, band, lang, work):
    top, bottom = band
    line = img.crop((0, max(0, top - 6), img.size[0], min(img.size[1], bottom + 6)))
    line = line.resize((line.width * 3, line.height * 3), Image.NEAREST)
    path = os.path.join(work, f"line-{lang}.png")
    line.save(path)
    return subprocess.run(["tesseract", path, "-", "-l", lang, "--psm", "7"], capture_output=True, text=True,
                          check=False).stdout.strip()


def likeness(expected, read):
    """How much of the printed words the best-matching stretch of what was read holds."""
    words = read.replace(" ", "")
    want = expected.replace(" ", "")
    best = 0.0
    for start in range(max(1, len(words) - len(want) + 1)):
        best = max(best, difflib.SequenceMatcher(None, want, words[start:start + len(want)]).ratio())
    return best


def main():
    host, received = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="kd-drawn-")
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run([os.path.join(host, "kd-r310-sim"), "--replay", received, "--out-dir", work, "--job", "scripts"],
                   check=True, env=env)
    log = open(os.path.join(work, "scripts.log"), encoding="utf-8").read().splitlines()
    status = 0
    drawn_lines = definitions = inked = 0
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
    wanted = sum(1 for line in LINES if line[2])
    for what, ok in ((f"every drawn line printed user-defined characters ({drawn_lines} of {wanted})",
                      drawn_lines >= wanted),
                     (f"the defined cells hold dots ({inked} of {definitions})", inked * 2 > definitions)):
        print(("PASS " if ok else "FAIL ") + what)
        status |= 0 if ok else 1
    img = Image.open(os.path.join(work, "scripts-1.png")).convert("L")
    found = bands(img)
    for i, (lang, text, _) in enumerate(LINES):
        read = ocr(img, found[i], lang, work) if i < len(found) else ""
        alike = likeness(text, read)
        ok = alike >= ALIKE
        print(("PASS " if ok else "FAIL ") + f"OCR {lang}: printed \"{text}\", read \"{read}\" ({alike:.0%} alike)")
        status |= 0 if ok else 1
    # The client padded every name to the same columns: each line's price ends where the
    # others' do, drawn runs or not.
    px = img.load()
    ends = []
    for top, bottom in found[:len(LINES)]:
        ends.append(max(x for x in range(img.size[0]) for y in range(top, bottom) if px[x, y] < 128))
    aligned = len(ends) == len(LINES) and max(ends) - min(ends) <= 1
    print(("PASS " if aligned else "FAIL ") + f"the prices end in one column (right edges {ends})")
    status |= 0 if aligned else 1
    if len(sys.argv) > 3:
        shutil.copyfile(received, sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
