#!/usr/bin/env bash
# The 32- and the 64-bit module registered side by side in one win64 prefix: each
# regsvr32 writes the CLSID keys of its own registry view with its own server path, the
# ProgID keys are one for both, and registering or unregistering one module leaves the
# other's registration whole, key by key; the ProgID keys go with the last of them.
#   mixed_registration_test.sh DLL64 DLL32 TEMPLATE64
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
dll64=$1 dll32=$2 template=$3
"$tools/wine-prefix.sh" template "$template" 64
work=$(mktemp -d /tmp/kd-wine-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEARCH
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
declare -A wine folder short
for bits in 32 64; do
  wine[$bits]=$("$tools/wine-prefix.sh" loader "$bits")
  folder[$bits]=$("$tools/wine-prefix.sh" folder "$bits")
  mkdir -p "$WINEPREFIX/drive_c/${folder[$bits]#C:\\}"
done
cp "$dll32" "$WINEPREFIX/drive_c/${folder[32]#C:\\}/KeldarPrinter.dll"
cp "$dll64" "$WINEPREFIX/drive_c/${folder[64]#C:\\}/KeldarPrinter.dll"
for bits in 32 64; do
  winepath -s "${folder[$bits]}\\KeldarPrinter.dll" > "$work/short" 2>/dev/null
  short[$bits]=$(tr -d '\r' < "$work/short")
done

failures=0
check() {
  if [ "$2" = "$3" ]; then echo "PASS $1"; else echo "FAIL $1: got '$2', expected '$3'"; failures=$((failures + 1)); fi
}
# The default value of a key under HKEY_CLASSES_ROOT as the reg.exe of a word size sees
# it, or "(absent)". Output goes to a file: a pipe would wait for Wine's helper processes.
default_of() {
  "${wine[$1]}" reg query "HKCR\\$2" /ve > "$work/query" 2>/dev/null || { echo "(absent)"; return; }
  tr -d '\r' < "$work/query" | sed -n 's/^ *(Default) *REG_SZ *//p'
}
regsvr() {
  "${wine[$1]}" regsvr32 /s ${2:-} "${folder[$1]}\\KeldarPrinter.dll" > /dev/null 2>&1 && echo 0 || echo $?
}

declare -A clsid=(
  [KD-R310.POSPrinter]='{922E8127-9618-457C-9F0D-F09E88BBAFF9}'
  [KD-R310.CashDrawer.1]='{D79BAB0E-503B-4F21-9ED5-BF45A30B65F8}'
  [KD-R310.CashDrawer.2]='{BDF037DA-8DD6-4516-97A1-5946E1C1A6A1}'
)
# The three CLSID keys of every class in the view of BITS, with that module's path.
view_registered() {
  local bits=$1 when=$2 progid c
  for progid in "${!clsid[@]}"; do
    c=${clsid[$progid]}
    check "$when: $bits-bit view, $progid class name" "$(default_of "$bits" "CLSID\\$c")" "$progid"
    check "$when: $bits-bit view, $progid ProgID" "$(default_of "$bits" "CLSID\\$c\\ProgID")" "$progid"
    check "$when: $bits-bit view, $progid server" "$(default_of "$bits" "CLSID\\$c\\InProcServer32")" "${short[$bits]}"
  done
}
view_clear() {
  local bits=$1 when=$2 progid
  for progid in "${!clsid[@]}"; do
    check "$when: $bits-bit view has no $progid class" "$(default_of "$bits" "CLSID\\${clsid[$progid]}")" "(absent)"
  done
}
# The ProgID keys, read by both reg.exe programs: one key for both views.
progids_present() {
  local when=$1 progid bits
  for progid in "${!clsid[@]}"; do
    for bits in 32 64; do
      check "$when: $progid key ($bits-bit reg)" "$(default_of "$bits" "$progid")" "$progid"
      check "$when: $progid names its CLSID ($bits-bit reg)" "$(default_of "$bits" "$progid\\CLSID")" "${clsid[$progid]}"
    done
  done
}
progids_absent() {
  local when=$1 progid
  for progid in "${!clsid[@]}"; do check "$when: no $progid key" "$(default_of 64 "$progid")" "(absent)"; done
}

check "32-bit module registers" "$(regsvr 32)" 0
view_registered 32 "32-bit alone"
view_clear 64 "32-bit alone"
progids_present "32-bit alone"

check "64-bit module registers beside it" "$(regsvr 64)" 0
view_registered 64 "both"
view_registered 32 "both"
progids_present "both"

check "64-bit module unregisters" "$(regsvr 64 /u)" 0
view_clear 64 "64-bit gone"
view_registered 32 "64-bit gone"
progids_present "64-bit gone"

check "64-bit module registers again" "$(regsvr 64)" 0
check "32-bit module unregisters" "$(regsvr 32 /u)" 0
view_clear 32 "32-bit gone"
view_registered 64 "32-bit gone"
progids_present "32-bit gone"

check "64-bit module unregisters last" "$(regsvr 64 /u)" 0
view_clear 64 "both gone"
view_clear 32 "both gone"
progids_absent "both gone"

[ "$failures" -eq 0 ] && echo "0 failed"
exit "$failures"
