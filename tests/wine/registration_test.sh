#!/usr/bin/env bash
# regsvr32 registers the three classes with exactly their five keys each and /u removes
# them; an existing ProgID default is kept; a key another party added keeps its parent;
# a class that is not registered stops the removal with the lookup's error.
# Runs in the prefix of the module's word size, with the reg.exe and regsvr32 of that
# word size (so in that module's registry view).
#   registration_test.sh DLL TEMPLATE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
dll=$1 template=$2
bits=$("$tools/wine-prefix.sh" bits "$dll")
wine=$("$tools/wine-prefix.sh" loader "$bits")
folder=$("$tools/wine-prefix.sh" folder "$bits")
"$tools/wine-prefix.sh" template "$template" "$bits"
work=$(mktemp -d /tmp/kd-wine-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEARCH
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
mkdir -p "$WINEPREFIX/drive_c/${folder#C:\\}"
cp "$dll" "$WINEPREFIX/drive_c/${folder#C:\\}/KeldarPrinter.dll"

failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
check() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi; }
# The default value of a key under HKEY_CLASSES_ROOT, or "(absent)".
default_of() {
  local out
  out=$("$wine" reg query "HKCR\\$1" /ve 2>/dev/null | tr -d '\r') || { echo "(absent)"; return; }
  echo "$out" | sed -n 's/^ *(Default) *REG_SZ *//p'
}
exists() { "$wine" reg query "HKCR\\$1" >/dev/null 2>&1 && echo yes || echo no; }
subkeys() { "$wine" reg query "HKCR\\$1" 2>/dev/null | tr -d '\r' | grep -cF "HKEY_CLASSES_ROOT\\$1\\" || true; }
regsvr() { "$wine" regsvr32 /s "$@" "$folder\\KeldarPrinter.dll" >/dev/null 2>&1; echo $?; }

declare -A clsid=(
  [KD-R310.POSPrinter]='{922E8127-9618-457C-9F0D-F09E88BBAFF9}'
  [KD-R310.CashDrawer.1]='{D79BAB0E-503B-4F21-9ED5-BF45A30B65F8}'
  [KD-R310.CashDrawer.2]='{BDF037DA-8DD6-4516-97A1-5946E1C1A6A1}'
)

"$wine" reg add 'HKCR\KD-R310.POSPrinter' /ve /d 'Receipt printer' /f >/dev/null 2>&1
check "register" "$(regsvr)" 0
short=$(winepath -s "$folder\\KeldarPrinter.dll" 2>/dev/null | tr -d '\r')
for progid in "${!clsid[@]}"; do
  c=${clsid[$progid]}
  check "$progid CLSID" "$(default_of "$progid\\CLSID")" "$c"
  check "$progid ProgID of the CLSID" "$(default_of "CLSID\\$c\\ProgID")" "$progid"
  check "$progid class name" "$(default_of "CLSID\\$c")" "$progid"
  check "$progid server path (short form)" "$(default_of "CLSID\\$c\\InProcServer32")" "$short"
  check "$progid nothing else below the CLSID" "$(subkeys "CLSID\\$c")" 2
  check "$progid no threading model" "$("$wine" reg query "HKCR\\CLSID\\$c\\InProcServer32" /v ThreadingModel >/dev/null 2>&1 && echo yes || echo no)" no
done
check "an existing ProgID default is kept" "$(default_of 'KD-R310.POSPrinter')" "Receipt printer"
check "a new ProgID key gets the ProgID" "$(default_of 'KD-R310.CashDrawer.2')" "KD-R310.CashDrawer.2"

"$wine" reg add "HKCR\\CLSID\\${clsid[KD-R310.CashDrawer.1]}\\Implemented Categories" /f >/dev/null 2>&1
check "unregister" "$(regsvr /u)" 0
for progid in "${!clsid[@]}"; do
  check "$progid removed" "$(exists "$progid")" no
done
check "the printer's CLSID key removed" "$(exists "CLSID\\${clsid[KD-R310.POSPrinter]}")" no
check "a key added by another party keeps its parent" "$(exists "CLSID\\${clsid[KD-R310.CashDrawer.1]}\\Implemented Categories")" yes
check "but the drawer's own keys are gone" "$(exists "CLSID\\${clsid[KD-R310.CashDrawer.1]}\\ProgID")" no

# The printer comes first in the list: if it is not registered, the pass stops there.
regsvr >/dev/null
"$wine" reg delete "HKCR\\CLSID\\${clsid[KD-R310.POSPrinter]}" /f >/dev/null 2>&1
"$wine" reg delete 'HKCR\KD-R310.POSPrinter' /f >/dev/null 2>&1
check "unregistering a class that is not registered fails" "$(regsvr /u)" 5
check "and leaves drawer 2 registered" "$(default_of 'KD-R310.CashDrawer.2\CLSID')" "${clsid[KD-R310.CashDrawer.2]}"
check "and leaves drawer 1 registered" "$(default_of 'KD-R310.CashDrawer.1\CLSID')" "${clsid[KD-R310.CashDrawer.1]}"

[ "$failures" -eq 0 ] && echo "$((0)) failed"
exit "$failures"
