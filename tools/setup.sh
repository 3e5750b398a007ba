#!/usr/bin/env bash
# Installs everything the builds, the tests and the demo need on a Debian 12 machine.
# Idempotent: a second run finds every package present and returns at once.
set -euo pipefail

# Several builds may start at once: one installs, the others wait and then find it done.
if [ -z "${KD_SETUP_LOCKED:-}" ]; then
  exec env KD_SETUP_LOCKED=1 flock /tmp/kd-r310-setup.lock bash "$0" "$@"
fi

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  gcc-multilib
  g++-mingw-w64-i686-posix mingw-w64-i686-dev
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine wine32:i386 wine64
  xvfb xdotool x11-utils
  libpng-dev zbar-tools console-setup-linux libzxing-dev zxing-cpp-tools libzint-dev nodejs
  wixl msitools
  libbenchmark-dev imagemagick python3-pil clang-format graphviz
  fonts-noto-core fonts-noto-cjk fonts-dejavu-core
  tesseract-ocr tesseract-ocr-ell tesseract-ocr-tur tesseract-ocr-heb tesseract-ocr-ara tesseract-ocr-tha
  tesseract-ocr-vie tesseract-ocr-jpn tesseract-ocr-chi-sim tesseract-ocr-kor
)

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# The tests read the stacked GS1 DataBar forms with ZXing-C++ 3 from npm (Debian's ZXing
# 1.4 and zbar read neither); node runs it (tests/host/read_databar.mjs).
readers_dir=/usr/local/lib/kd-r310-readers
zxing_wasm_version=3.1.4
install_readers() {
  local installed="$readers_dir/node_modules/zxing-wasm/package.json"
  if [ -f "$installed" ] && grep -q "\"version\": \"$zxing_wasm_version\"" "$installed"; then
    return 0
  fi
  $SUDO mkdir -p "$readers_dir"
  $SUDO npm install --silent --no-audit --no-fund --prefix "$readers_dir" "zxing-wasm@$zxing_wasm_version" >/dev/null
  echo "setup: installed zxing-wasm $zxing_wasm_version in $readers_dir"
}

missing=()
have_i386=$(dpkg --print-foreign-architectures | grep -c '^i386$' || true)
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# A node of another origin may bring its own npm; Debian's comes as its own package.
command -v npm >/dev/null || missing+=(npm)
if [ "${#missing[@]}" -eq 0 ] && [ "$have_i386" -ge 1 ]; then
  install_readers
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if [ "$have_i386" -lt 1 ]; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: installed ${missing[*]}"
install_readers
