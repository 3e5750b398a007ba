#!/usr/bin/env bash
# The module file as a Windows loader sees it: the expected PE format (pei-i386 for the
# 32-bit module, pei-x86-64 for the 64-bit one), imports from system DLLs only (the C++
# runtime, winpthread and libgcc are linked in), and exactly the four COM server exports.
#   module_file_test.sh DLL FORMAT
set -euo pipefail
dll=$1 format=$2
# What every Windows installation has; anything else would have to ship beside the DLL.
system_dlls='advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll user32.dll usp10.dll'
exports='DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer'

failures=0
check() {
  if [ "$2" = "$3" ]; then echo "PASS $1"; else echo "FAIL $1: got '$2', expected '$3'"; failures=$((failures + 1)); fi
}

check "file format" "$(objdump -f "$dll" | sed -n 's/.*file format //p')" "$format"
headers=$(objdump -p "$dll")
imports=$(echo "$headers" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
for name in $imports; do
  case " $system_dlls " in
    *" $name "*) echo "PASS imports $name, a system DLL" ;;
    *) echo "FAIL imports $name, which is not a system DLL"; failures=$((failures + 1)) ;;
  esac
done
[ -n "$imports" ] || { echo "FAIL no import table read"; failures=$((failures + 1)); }
# The export table's name list: lines "[   n] Name" after "[Ordinal/Name Pointer] Table".
names=$(echo "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[\s*[0-9]*\] //p' |
        sort | tr '\n' ' ' | sed 's/ $//')
check "exports" "$names" "$exports"
exit "$failures"
