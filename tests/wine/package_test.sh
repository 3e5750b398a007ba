#!/usr/bin/env bash
# The installer in a fresh win64 Wine prefix, as a shop's IT would use it: installs with
# PORT=COM5 and /qn (both modules, both kdconfig, the classes in both registry views, the
# printer and its two drawers on COM5); the demo application prints the demo's receipt, byte
# for byte, through the 32-bit and the 64-bit script host; a device changed by hand is kept
# by a major upgrade to a newer package; a repair puts back a deleted module; uninstalling
# leaves no file and no registry key of the product.
#   package_test.sh ROOT WIN32_BUILD WIN64_BUILD HOST_BUILD TEMPLATE64
set -uo pipefail
root=$1 win32=$2 win64=$3 host=$4 template=$5
tools=$root/tools
"$tools/wine-prefix.sh" template "$template" 64
work=$(mktemp -d /tmp/kd-package-test-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEARCH
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  sim_pid=
}
cleanup() { wineserver -k >/dev/null 2>&1 || true; stop_sim; rm -rf "$work"; }
trap cleanup EXIT
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi; }
wine32=wine wine64=/usr/lib/wine/wine64

old=$("$tools/package/build_package.sh" "$win32" "$win64" "$work/old") || { echo "FAIL build the package"; exit 1; }
version=$(basename "$old" .msi)
version=${version#KD-R310-}
newer=$("$tools/package/build_package.sh" "$win32" "$win64" "$work/new" "${version%.*}.$((${version##*.} + 1))")
winpath() { echo "Z:${1//\//\\}"; }

"$tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
"$wine64" msiexec /i "$(winpath "$old")" PORT=COM5 /qn > "$work/install.txt" 2>&1
expect "msiexec /i PORT=COM5 /qn" "$?" 0
pf64=$WINEPREFIX/drive_c/Program\ Files/Keldar\ KD-R310
pf32=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/Keldar\ KD-R310
win64folder='C:\Program Files\Keldar KD-R310' win32folder='C:\Program Files (x86)\Keldar KD-R310'
for f in "$pf64/KeldarPrinter.dll" "$pf64/kdconfig.exe" "$pf32/KeldarPrinter.dll" "$pf32/kdconfig.exe"; do
  if [ -f "$f" ]; then pass "installed ${f#"$WINEPREFIX/drive_c/"}"; else fail "missing ${f#"$WINEPREFIX/drive_c/"}"; fi
done
cmp -s "$pf32/KeldarPrinter.dll" "$win32/KeldarPrinter.dll" && pass "the 32-bit module in the 32-bit folder" ||
  fail "the 32-bit folder does not hold the 32-bit module"
cmp -s "$pf64/KeldarPrinter.dll" "$win64/KeldarPrinter.dll" && pass "the 64-bit module in the 64-bit folder" ||
  fail "the 64-bit folder does not hold the 64-bit module"

# reg BITS KEY [VALUE]: the default value (or VALUE) as the reg.exe of that word size reads it.
reg() {
  local loader=$wine64 args=(query "$2")
  [ "$1" = 32 ] && loader=$wine32
  if [ -n "${3:-}" ]; then args+=(/v "$3"); else args+=(/ve); fi
  # Into a file: a Wine program writing into a pipe takes seconds longer to return.
  "$loader" reg "${args[@]}" > "$work/reg.txt" 2>/dev/null
  tr -d '\r' < "$work/reg.txt" | sed -n 's/^ *[^ ].*REG_SZ *//p' | head -n 1
}
printer='{922E8127-9618-457C-9F0D-F09E88BBAFF9}'
for bits in 32 64; do
  folder=$win64folder
  [ "$bits" = 32 ] && folder=$win32folder
  expect "$bits-bit view: the printer's server is its module" \
    "$(reg "$bits" "HKCR\\CLSID\\$printer\\InProcServer32")" "$folder\\KeldarPrinter.dll"
  expect "$bits-bit view: the drawer's ProgID" \
    "$(reg "$bits" 'HKCR\CLSID\{BDF037DA-8DD6-4516-97A1-5946E1C1A6A1}\ProgID')" "KD-R310.CashDrawer.2"
done
expect "ProgID key names the class" "$(reg 64 'HKCR\KD-R310.POSPrinter\CLSID')" "$printer"
expect "the printer's port" "$(reg 32 'HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\POSPrinter\KD-R310' Port)" COM5
expect "drawer 2's class" "$(reg 32 'HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\CashDrawer\KD-R310-Drawer2')" \
  "KD-R310.CashDrawer.2"

# The demo application in each script host, each time on a simulated printer of its own.
mkdir -p "$work/modem"
export KD_MODEM_DIR=$work/modem LD_PRELOAD="$host/modem/\$LIB/libkd_modem_lines.so"
"$host/kd_make_bmp" "$WINEPREFIX/drive_c/logo.bmp" 256 64 logo
iconv -f UTF-8 -t CP1252 "$tools/demo/pos_app.vbs" > "$WINEPREFIX/drive_c/pos_app.vbs"
for bits in 32 64; do
  rm -f "$work/ready"
  "$host/kd-r310-sim" --link "$WINEPREFIX/dosdevices/com5" --identity _EPSON --open-level low \
    --modem-dir "$work/modem" --record "$work/received-$bits.bin" --ready "$work/ready" &
  sim_pid=$!
  for _ in $(seq 200); do [ -f "$work/ready" ] && break; sleep 0.05; done
  loader=$wine64
  [ "$bits" = 32 ] && loader=$wine32
  "$loader" cscript //nologo 'C:\pos_app.vbs' > "$work/demo-$bits.txt" 2>&1
  sleep 0.5
  stop_sim
  if grep -q '^END' <(tr -d '\r' < "$work/demo-$bits.txt"); then pass "the demo ran in the $bits-bit script host"
  else fail "the demo in the $bits-bit script host: $(tr -d '\r' < "$work/demo-$bits.txt" | tail -n 3)"; fi
  cmp -s "$work/received-$bits.bin" "$root/docs/gallery/demo-receipt.bin" &&
    pass "the $bits-bit demo printed the demo's bytes" || fail "the $bits-bit demo's bytes differ from the demo's"
done
unset LD_PRELOAD

# A device changed by hand, then the major upgrade.
"$wine64" "C:\\Program Files\\Keldar KD-R310\\kdconfig.exe" set KD-R310 --port COM7 --line-chars 56 > "$work/set.txt" 2>&1
expect "kdconfig set by hand" "$?" 0
"$wine64" msiexec /i "$(winpath "$newer")" /qn > "$work/upgrade.txt" 2>&1
expect "msiexec /i of the newer package" "$?" 0
expect "the hand-set port kept" "$(reg 32 'HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\POSPrinter\KD-R310' Port)" COM7
expect "the hand-set line width kept" \
  "$(reg 32 'HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\POSPrinter\KD-R310' RecLineChars)" 56
expect "the drawer followed by hand" "$(reg 32 'HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\CashDrawer\KD-R310-Drawer1' Port)" COM7
"$wine64" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s > "$work/products.txt" 2>/dev/null
products=$(tr -d '\r' < "$work/products.txt" | grep -c 'DisplayName.*KD-R310 OPOS')
expect "one product installed after the upgrade" "$products" 1
expect "the newer module registered" "$(reg 64 "HKCR\\CLSID\\$printer\\InProcServer32")" \
  "$win64folder\\KeldarPrinter.dll"

# Repair (Wine 8's msiexec answers /f with 69; REINSTALL=ALL is the same request).
rm -f "$pf64/KeldarPrinter.dll"
"$wine64" msiexec /i "$(winpath "$newer")" REINSTALL=ALL REINSTALLMODE=amus /qn > "$work/repair.txt" 2>&1
expect "msiexec repair (REINSTALL=ALL)" "$?" 0
[ -f "$pf64/KeldarPrinter.dll" ] && pass "the repair put the module back" || fail "the repair left the module missing"

# Uninstall: nothing of the product is left.
"$wine64" msiexec /x "$(winpath "$newer")" /qn > "$work/uninstall.txt" 2>&1
expect "msiexec /x" "$?" 0
left=$(find "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/Program Files (x86)" -ipath '*keldar*' 2>/dev/null)
expect "no file or folder left" "$left" ""
for bits in 32 64; do
  loader=$wine64
  [ "$bits" = 32 ] && loader=$wine32
  for key in "HKCR\\CLSID\\$printer" 'HKCR\CLSID\{D79BAB0E-503B-4F21-9ED5-BF45A30B65F8}' \
             'HKCR\CLSID\{BDF037DA-8DD6-4516-97A1-5946E1C1A6A1}' 'HKCR\KD-R310.POSPrinter' 'HKCR\KD-R310.CashDrawer.1' \
             'HKCR\KD-R310.CashDrawer.2' 'HKLM\SOFTWARE\OLEforRetail' 'HKLM\SOFTWARE\Keldar'; do
    if "$loader" reg query "$key" > /dev/null 2>&1; then fail "$bits-bit view: $key is left"; else pass "$bits-bit view: no $key"; fi
  done
done
echo END
exit $failures
