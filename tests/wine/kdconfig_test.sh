#!/usr/bin/env bash
# kdconfig under Wine against the simulated printer on COM6, with the module registered
# as the installer or regsvr32 leaves it: adds a printer and its drawer, lists them,
# prints the test page (its text and both codes read back from the printed receipt),
# kicks the drawer (it must report open), runs the health check and the statistics,
# answers a switched-off printer and every wrong request with its own exit code and a
# message, and removes the devices again.
#   kdconfig_test.sh DLL TEMPLATE KDCONFIG HOST_BUILD
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
dll=$1 template=$2 kdconfig=$3 host=$4
bits=$("$tools/wine-prefix.sh" bits "$dll")
"$tools/wine-prefix.sh" template "$template" "$bits"
work=$(mktemp -d /tmp/kd-kdconfig-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEARCH
sim_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
"$tools/wine-prefix.sh" install "$WINEPREFIX" "$dll"
cp "$kdconfig" "$WINEPREFIX/drive_c/kdconfig.exe"
mkdir -p "$work/modem" "$work/out"
"$host/kd-r310-sim" --link "$WINEPREFIX/dosdevices/com6" --identity KELDAR --open-level low \
  --modem-dir "$work/modem" --control "$work/control" --record "$work/received.bin" \
  --out-dir "$work/out" --job page --ready "$work/ready" &
sim_pid=$!
for _ in $(seq 200); do [ -f "$work/ready" ] && break; sleep 0.05; done
export KD_MODEM_DIR=$work/modem LD_PRELOAD="$host/modem/\$LIB/libkd_modem_lines.so"
loader=$("$tools/wine-prefix.sh" loader "$("$tools/wine-prefix.sh" bits "$kdconfig")")
wineserver -p >/dev/null 2>&1  # one server for every step: it keeps COM6 as linked
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
# kd EXPECTED_EXIT WHAT ARGS...: runs kdconfig; its output is in $work/last.
kd() {
  local expected=$1 what=$2 code
  shift 2
  "$loader" 'C:\kdconfig.exe' "$@" > "$work/last" 2>&1
  code=$?
  tr -d '\r' < "$work/last" > "$work/last.txt"
  sed 's/^/    /' "$work/last.txt"
  if [ "$code" = "$expected" ]; then pass "$what (exit $code)"; else fail "$what: exit $code, expected $expected"; fi
}
says() { if grep -q -- "$2" "$work/last.txt"; then pass "$1"; else fail "$1: no \"$2\" in the output"; fi; }

kd 0 "add a printer on COM6 with a drawer" add Receipt --port COM6 --baud 9600 --charset 858 --drawer1 Till
kd 0 "list" list
says "the printer listed with its port and character set" "Receipt  port COM6  baud 9600  character set 858"
says "the drawer listed as drawer 1 on the printer's port" "Till  port COM6  baud 9600  drawer 1"
kd 2 "a second add of the same name" add Receipt --port COM7
says "the refusal names the way to change it" "use set to change it"
kd 1 "a bad line width" set Receipt --line-chars 80
says "the refusal names the allowed widths" "1 to 56"
kd 2 "a test page of a device that is not configured" test Nobody
says "the message names the device" "no printer Nobody is configured"

kd 0 "print the test page" test Receipt
says "the test page reported" "test page printed on Receipt (COM6)"
for _ in $(seq 100); do ls "$work"/out/page-*.png >/dev/null 2>&1 && break; sleep 0.1; done
page=$(ls "$work"/out/page-*.png 2>/dev/null | head -n 1)
if [ -n "$page" ]; then pass "the test page was printed and cut"; else fail "no test page image"; fi
codes=$(zbarimg --quiet "$page" 2>/dev/null | tr -d '\r')
for code in "CODE-128:KD-R310-TEST" "QR-Code:KD-R310 test page Receipt"; do
  if grep -qxF "$code" <<< "$codes"; then pass "read back $code"; else fail "did not read $code (read: $codes)"; fi
done
text=$(sed -n 's/^TEXT "\(.*\)"$/\1/p' "$work/out/page.log")
for line in "KD-R310 test page" "Device: Receipt" "Port: COM6 at 9600 baud" "Printer: KELDAR KD-R310 POSPrinter" \
            "Character set: 858, 42 characters" "Cover open: no, paper empty: no, near end: no" \
            "Text: ÄÖÜ äöü ß éè ç ñ €"; do
  if grep -qF -- "$line" <<< "$text"; then pass "printed \"$line\""; else fail "not printed: \"$line\""; fi
done

kd 0 "kick drawer 1" kick Till
says "the drawer reported open" "drawer Till opened (DrawerOpened 1)"
echo "drawer closed" > "$work/control"
kd 0 "health check" health Receipt
says "the health text" "Receipt: "
kd 0 "statistics" stats Receipt
says "the statistics are UnifiedPOS XML" "<UPOSStat"
kd 0 "statistics reset" stats Receipt --reset
kd 0 "version" version
says "the tool's version" "kdconfig 1\."

echo "power off" > "$work/control"
sleep 0.3
kd 4 "a test page on a printer switched off" test Receipt
says "the message says it is off" "is switched off or not connected"
kd 4 "a kick through a printer switched off" kick Till
echo "power on" > "$work/control"

kd 0 "change the port" set Receipt --port COM7
kd 0 "list after the change" list
says "the drawer followed the printer's port" "Till  port COM7"
kd 0 "remove the printer and its drawer" remove Receipt
says "the drawer went with it" "removed drawer Till"
kd 0 "list after the removal" list
if grep -q "Receipt\|Till" "$work/last.txt"; then fail "devices left after remove"; else pass "nothing left"; fi
kd 1 "an unknown command" frobnicate
echo "END"
exit $failures
