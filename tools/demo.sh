#!/usr/bin/env bash
# The demo: a receipt printed through the COM objects onto the simulated printer.
#   demo.sh [BUILD]   (the outputs go to BUILD/demo, or to $KD_DEMO_OUT)
# Registers the DLL in a private Wine prefix, imports the sample device configuration,
# starts the simulated KD-R310 on COM1 and runs a small POS application script.
# The 32-bit module (BUILD/win32) runs in a win32 prefix; KD_DEMO_DLL names another
# module, e.g. BUILD/win64/KeldarPrinter.dll, which then runs in a win64 prefix under
# the 64-bit script host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
host=$build/host
out=${KD_DEMO_OUT:-$build/demo}
dll=${KD_DEMO_DLL:-$build/win32/KeldarPrinter.dll}
bits=$("$root/tools/wine-prefix.sh" bits "$dll")
template=$build/wine-template
[ "$bits" = 32 ] || template=$build/wine-template$bits
template=${KD_DEMO_TEMPLATE:-$template}  # a template prefix of the module's word size
export WINEPREFIX=$out/prefix WINEDEBUG=-all
unset WINEARCH

sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT

"$root/tools/wine-prefix.sh" template "$template" "$bits"
wineserver -k >/dev/null 2>&1 || true
rm -rf "$out"
mkdir -p "$out/modem"
"$root/tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
"$root/tools/wine-prefix.sh" install "$WINEPREFIX" "$dll" "$root/config/kd-r310-sample.reg"
"$host/kd_make_bmp" "$WINEPREFIX/drive_c/logo.bmp" 256 64 logo

# The sample drawer reads "open" at a low sensor level (CDOpenStatus 0).
"$host/kd-r310-sim" --link "$out/com1" --identity _EPSON --open-level low \
  --modem-dir "$out/modem" --control "$out/control" --record "$out/received.bin" \
  --out-dir "$out" --job receipt --ready "$out/ready" &
sim_pid=$!
for _ in $(seq 200); do [ -f "$out/ready" ] && break; sleep 0.05; done
# COM1 is the simulator's pty by HKLM\Software\Wine\Ports, which every new wineserver
# reads (a link in dosdevices alone lasts only while the server that saw it runs).
"$("$root/tools/wine-prefix.sh" loader "$bits")" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$out/com1" /f \
  >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
rm -f "$WINEPREFIX/dosdevices/com1"

# The script is kept in UTF-8; the script host reads its file in the ANSI code page.
iconv -f UTF-8 -t CP1252 "$root/tools/demo/pos_app.vbs" > "$WINEPREFIX/drive_c/pos_app.vbs"
KD_MODEM_DIR=$out/modem LD_PRELOAD="$host/modem/\$LIB/libkd_modem_lines.so" \
  "$("$root/tools/wine-prefix.sh" loader "$bits")" cscript //nologo 'C:\pos_app.vbs' | tr -d '\r' | tee "$out/output.txt" || true
wineserver -w
kill "$sim_pid" && wait "$sim_pid" 2>/dev/null || true
sim_pid=
receipt=$(ls "$out"/receipt-*.png 2>/dev/null | head -n 1 || true)

# Read the receipt back as a scanner would: every code on it with the data the
# application asked for.
expected_codes=("CODE-128:RET-2026-12-24-0042" "QR-Code:https://receipts.example.com/r/2026-12-24/0042")
zbarimg --quiet "$receipt" 2>/dev/null | tr -d '\r' > "$out/codes.txt" || true
codes_read=0
for code in "${expected_codes[@]}"; do
  if grep -qxF "$code" "$out/codes.txt"; then codes_read=$((codes_read + 1))
  else echo "zbarimg did not read $code from the receipt" >&2; fi
done

read -r _ calls calls_ok calls_failed < <(grep '^CALLS ' "$out/output.txt" || echo "CALLS 0 0 1")
echo
echo "Receipt image: $receipt"
echo "Command log:   $out/receipt.log"
echo "Trace file:    $WINEPREFIX/drive_c/Keldar/Keldar_SO_Printer.log"
echo "Summary: $calls calls, $calls_ok answered 0, $calls_failed did not;" \
  "zbarimg read $codes_read of ${#expected_codes[@]} codes with their data"
grep -q '^END$' "$out/output.txt" || { echo "the demo application reported a problem" >&2; exit 1; }
[ "$codes_read" = "${#expected_codes[@]}" ] || { echo "the receipt's codes do not read back" >&2; exit 1; }
