#!/usr/bin/env bash
# Runs one script client under Wine in a private prefix.
#   run_script_test.sh DLL TEMPLATE SCRIPT [--reg FILE]... [--trace EXPECTED]
# The script prints "PASS" or "FAIL ..." lines and ends with the line "END"; a script
# that stops early (Wine's cscript hides script errors) fails for lack of the marker.
# EXPECTED lists the trace lines the run must leave in C:\Keldar, one per line; each is
# stored with the line end 0D 0D 0A.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
dll=$1 template=$2 script=$3
shift 3
regs=() trace=
while [ $# -gt 0 ]; do
  case "$1" in
    --reg) regs+=("$2"); shift 2 ;;
    --trace) trace=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

"$tools/wine-prefix.sh" template "$template"
work=$(mktemp -d /tmp/kd-wine-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win32
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
"$tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
"$tools/wine-prefix.sh" install "$WINEPREFIX" "$dll" "${regs[@]}"

name=$(basename "$script")
cp "$script" "$WINEPREFIX/drive_c/$name"
wine cscript //nologo "C:\\$name" > "$work/out.txt" 2>&1 || true
wineserver -w
tr -d '\r' < "$work/out.txt"

status=0
grep -q '^END$' <(tr -d '\r' < "$work/out.txt") || { echo "script did not reach its end marker"; status=1; }
grep -q '^FAIL' <(tr -d '\r' < "$work/out.txt") && status=1
grep -q '^PASS' <(tr -d '\r' < "$work/out.txt") || { echo "script passed no check"; status=1; }

if [ -n "$trace" ]; then
  expected=$work/expected.log
  sed 's/$/\r\r/' "$trace" > "$expected"
  actual=$WINEPREFIX/drive_c/Keldar/Keldar_SO_Printer.log
  if ! cmp -s "$expected" "$actual"; then
    echo "FAIL trace file differs (expected, then actual):"
    od -c "$expected" | head -40
    echo ---
    od -c "$actual" 2>/dev/null | head -40
    status=1
  else
    echo "PASS trace file byte for byte"
  fi
fi
exit $status
