#!/usr/bin/env bash
# The gallery check must notice a picture that no longer matches its bytes: a copy of
# the gallery with one pixel of one picture flipped has to fail it.
#   check_changed.sh SIMULATOR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$root"/docs/gallery/* "$copy/"
first=$(awk '!/^#/ && NF {print $1; exit}' "$copy/gallery.txt")
/usr/bin/python3 - "$copy/$first.png" <<'PY'
import sys
from PIL import Image
with Image.open(sys.argv[1]) as picture:
    picture = picture.convert("L")
    picture.putpixel((0, 0), 255 - picture.getpixel((0, 0)))
    picture.save(sys.argv[1])
PY
if /usr/bin/python3 "$here/gallery.py" "$1" check --gallery "$copy"; then
  echo "a changed $first.png passed the gallery check"
  exit 1
fi
