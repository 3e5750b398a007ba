#!/usr/bin/env bash
# Private Wine prefixes for tests and the demo; ~/.wine is never touched.
#
#   wine-prefix.sh template DIR     make (once) an initialised win32 prefix in DIR
#   wine-prefix.sh new TEMPLATE DIR copy the template to DIR (a fresh prefix)
#   wine-prefix.sh install PREFIX DLL [REG...]
#                                   copy the DLL into the prefix, register it with
#                                   regsvr32 and import device configuration files
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win32

cmd=${1:?command}
shift
case "$cmd" in
  template)
    dir=$1
    mkdir -p "$(dirname "$dir")"
    exec 9>"$dir.lock"
    flock 9
    if [ ! -f "$dir/.ready" ]; then
      rm -rf "$dir"
      WINEPREFIX="$dir" wineboot -i >/dev/null 2>&1
      # Message boxes answer at once when the window manager does not manage them.
      WINEPREFIX="$dir" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      WINEPREFIX="$dir" wineserver -w
      touch "$dir/.ready"
    fi
    ;;
  new)
    template=$1 dir=$2
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    cp -a "$template" "$dir"
    mkdir -p "$dir/drive_c/Keldar"
    ;;
  install)
    prefix=$1 dll=$2
    shift 2
    export WINEPREFIX=$prefix
    mkdir -p "$prefix/drive_c/KeldarSO"
    cp "$dll" "$prefix/drive_c/KeldarSO/KeldarPrinter.dll"
    wine regsvr32 /s 'C:\KeldarSO\KeldarPrinter.dll' >/dev/null 2>&1 || {
      echo "regsvr32 failed with $?" >&2
      exit 1
    }
    for reg in "$@"; do
      wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
    done
    ;;
  *)
    echo "unknown command $cmd" >&2
    exit 2
    ;;
esac
