#!/usr/bin/env bash
# Builds the installer from both Windows builds with Debian's wixl (msitools).
#   build_package.sh WIN32_BUILD WIN64_BUILD OUT_DIR [VERSION]
# VERSION is the project's version as CMake has it (CMakeLists.txt), unless given. The
# package is OUT_DIR/KD-R310-VERSION.msi; its path is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win32=$1 win64=$2 out=$3
version=${4:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win64/CMakeCache.txt")}
[ -n "$version" ] || { echo "build_package.sh: no version in $win64/CMakeCache.txt" >&2; exit 2; }
stage=$(mktemp -d /tmp/kd-package-XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/32" "$stage/64" "$out"
cp "$win32/KeldarPrinter.dll" "$win32/kdconfig.exe" "$stage/32/"
cp "$win64/KeldarPrinter.dll" "$win64/kdconfig.exe" "$stage/64/"
cp "$here/kd-r310.wxs" "$stage/"
msi=$(cd "$out" && pwd)/KD-R310-$version.msi
# wixl takes the files' paths relative to the folder it runs in.
(cd "$stage" && wixl --arch x64 -D Version="$version" -D Dll32=32/KeldarPrinter.dll -D Dll64=64/KeldarPrinter.dll \
   -D Tool32=32/kdconfig.exe -D Tool64=64/kdconfig.exe -o "$msi" kd-r310.wxs)
# The version being replaced goes once this one is in place (see kd-r310.wxs).
msibuild "$msi" -q "UPDATE InstallExecuteSequence SET Sequence = 6650 WHERE Action = 'RemoveExistingProducts'"
echo "$msi"
