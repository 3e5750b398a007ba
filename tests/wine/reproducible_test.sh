#!/usr/bin/env bash
# Two builds of the same sources give the same module bytes: the module of this build
# tree against one built from a copy of the sources in another folder, into another
# build folder (so neither path may leave a trace in the file), and the same for the
# debug information file beside it.
#   reproducible_test.sh SOURCE_DIR TOOLCHAIN_FILE DLL
set -euo pipefail
src=$1 toolchain=$2 dll=$3
work=$(mktemp -d /tmp/kd-repro-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/copy"
# The tracked files as they are in the working tree (uncommitted changes included).
(cd "$src" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/copy")
cmake -S "$work/copy" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$work/copy/${toolchain#"$src"/}" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --target KeldarPrinter -j "${JOBS:-6}" > "$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
status=0
for file in "$dll" "$dll.debug"; do
  other=$work/build/$(basename "$file")
  if cmp -s "$file" "$other"; then
    echo "PASS $(basename "$file") is the same in both builds ($(stat -c %s "$file") bytes)"
  else
    echo "FAIL $(basename "$file") differs between the builds: $(cmp "$file" "$other" | head -1)"
    status=1
  fi
done
exit $status
