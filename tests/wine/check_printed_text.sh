#!/usr/bin/env bash
# A --check of run_script_test.sh: replays the bytes the simulated printer received
# (RECEIVED, with the simulator of the host build HOST) and compares the text of its
# command log, one TEXT entry a line, with EXPECTED (UTF-8): the characters the printer
# printed, whatever code tables they went through.
#   check_printed_text.sh EXPECTED
set -euo pipefail
expected=$1
out=$(dirname "$RECEIVED")/replayed-text
mkdir -p "$out"
env -u LD_PRELOAD "$HOST/kd-r310-sim" --replay "$RECEIVED" --out-dir "$out" --job text
actual=$out/printed.txt
sed -n 's/^TEXT "\(.*\)"$/\1/p' "$out/text.log" > "$actual"
if diff -u "$expected" "$actual"; then
  echo "PASS printed text"
else
  echo "FAIL printed text differs (expected, then actual, above)"
  exit 1
fi
