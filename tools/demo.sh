#!/usr/bin/env bash
# The demo: registers the DLL in a private Wine prefix, imports the sample device
# configuration and drives the printer object through a script client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
dll=$build/win32/KeldarPrinter.dll
template=$build/wine-template
prefix=$build/demo/prefix
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win32

"$root/tools/wine-prefix.sh" template "$template"
wineserver -k >/dev/null 2>&1 || true
"$root/tools/wine-prefix.sh" new "$template" "$prefix"
"$root/tools/wine-prefix.sh" install "$prefix" "$dll" "$root/config/kd-r310-sample.reg"
cp "$root/tools/demo/show_printer.vbs" "$prefix/drive_c/show_printer.vbs"
wine cscript //nologo 'C:\show_printer.vbs' | tr -d '\r' | tee "$build/demo/output.txt"
wineserver -w
grep -q '^END$' "$build/demo/output.txt"
echo
echo "Trace file: $prefix/drive_c/Keldar/Keldar_SO_Printer.log"
