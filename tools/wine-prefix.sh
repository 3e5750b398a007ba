#!/usr/bin/env bash
# Private Wine prefixes for tests and the demo; ~/.wine is never touched.
#
#   wine-prefix.sh template DIR [BITS]
#                                   make (once) an initialised prefix in DIR: win32 for
#                                   BITS 32 (the default), win64 for BITS 64
#   wine-prefix.sh new TEMPLATE DIR copy the template to DIR (a fresh prefix)
#   wine-prefix.sh install PREFIX DLL [REG...]
#                                   copy the DLL into the prefix (a 32-bit module to
#                                   C:\KeldarSO, a 64-bit one to C:\KeldarSO64), register
#                                   it with the regsvr32 of its own bitness and import
#                                   device configuration files with the regedit of that
#                                   bitness (so into that registry view)
#   wine-prefix.sh import PREFIX BITS REG...
#                                   import configuration files into the registry view
#                                   of BITS
#   wine-prefix.sh bits FILE        32 or 64: the word size of a Windows program or DLL
#   wine-prefix.sh loader BITS      the Wine loader that starts programs of that word
#                                   size (Debian's `wine` always starts the 32-bit one)
#   wine-prefix.sh folder BITS      the Windows folder that install uses for BITS
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}

loader() { if [ "$1" = 64 ]; then echo /usr/lib/wine/wine64; else echo wine; fi; }
folder() { if [ "$1" = 64 ]; then echo 'C:\KeldarSO64'; else echo 'C:\KeldarSO'; fi; }
arch() { if [ "$1" = 64 ]; then echo win64; else echo win32; fi; }
# The machine field of the PE header: 014c i386, 8664 x86-64.
pe_bits() {
  local offset machine
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ')
  case "$machine" in
    8664) echo 64 ;;
    014c) echo 32 ;;
    *) echo "$1 is not a Windows x86 program" >&2; exit 2 ;;
  esac
}
# Each file is imported once more should the first try fail (as a new prefix's first
# program now and then does on a loaded machine); a second failure is told, not silent.
import() {
  local bits=$1 reg path
  shift
  for reg in "$@"; do
    path=$(winepath -w "$reg" 2>/dev/null) || true
    "$(loader "$bits")" regedit /S "$path" >/dev/null 2>&1 && continue
    sleep 1
    "$(loader "$bits")" regedit /S "$path" >/dev/null 2>&1 || {
      echo "regedit ($bits-bit) could not import $reg" >&2
      return 1
    }
    echo "regedit ($bits-bit) failed once on $reg and passed when repeated" >&2
  done
}

cmd=${1:?command}
shift
# An existing prefix has its word size already; only a new one takes WINEARCH.
[ "$cmd" = template ] || unset WINEARCH
case "$cmd" in
  template)
    dir=$1 bits=${2:-32}
    export WINEARCH
    WINEARCH=$(arch "$bits")
    mkdir -p "$(dirname "$dir")"
    exec 9>"$dir.lock"
    flock 9
    if [ ! -f "$dir/.ready" ]; then
      rm -rf "$dir"
      WINEPREFIX="$dir" "$(loader "$bits")" wineboot -i >/dev/null 2>&1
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
    # A prefix is over a gigabyte, mostly Wine's programs and libraries, which are only
    # ever read: those are hard links to the template's, so that many tests at once do
    # not fill the disk. Every other file (the registry, .ini files, manifests) is a copy
    # of its own, as is everything when the template is on another file system.
    if cp -al "$template" "$dir" 2>/dev/null; then
      # The list is taken whole before any file is replaced, so that the walk never meets
      # a file that a replacement has just renamed.
      copies=$(mktemp)
      find "$dir" -type f -links +1 ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
        -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.tlb' -o -iname '*.nls' -o -iname '*.ax' \
        -o -iname '*.ds' -o -iname '*.com' -o -iname '*.vxd' \) -print0 > "$copies"
      xargs -0 -r sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh < "$copies"
      rm -f "$copies"
    else
      rm -rf "$dir"
      cp -a "$template" "$dir"
    fi
    mkdir -p "$dir/drive_c/Keldar"
    ;;
  install)
    prefix=$1 dll=$2
    shift 2
    export WINEPREFIX=$prefix
    bits=$(pe_bits "$dll")
    target=$(folder "$bits")
    mkdir -p "$prefix/drive_c/${target#C:\\}"
    cp "$dll" "$prefix/drive_c/${target#C:\\}/KeldarPrinter.dll"
    # Under heavy load a new prefix's regsvr32 has failed now and then and passed when
    # repeated; a registration that fails twice is a real failure, told with what Wine said.
    # (The registration tests call regsvr32 themselves, without this second chance.)
    log="$prefix/regsvr32.log"
    register() { "$(loader "$bits")" regsvr32 /s "$target\\KeldarPrinter.dll" >"$log" 2>&1; }
    status=0
    register || status=$?
    if [ "$status" -ne 0 ]; then
      sleep 1
      status=0
      register || status=$?
      if [ "$status" -ne 0 ]; then
        echo "regsvr32 ($bits-bit) failed with $status" >&2
        cat "$log" >&2
        exit 1
      fi
      echo "regsvr32 ($bits-bit) failed once and passed when repeated" >&2
    fi
    import "$bits" "$@"
    ;;
  import)
    export WINEPREFIX=$1
    import "${@:2}"
    ;;
  bits) pe_bits "$1" ;;
  loader) loader "$1" ;;
  folder) folder "$1" ;;
  *)
    echo "unknown command $cmd" >&2
    exit 2
    ;;
esac
