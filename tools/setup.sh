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
  libpng-dev zbar-tools console-setup-linux libzxing-dev zxing-cpp-tools libzint-dev
  wixl msitools
  libbenchmark-dev imagemagick python3-pil clang-format graphviz
  fonts-noto-core fonts-noto-cjk fonts-dejavu-core
  tesseract-ocr tesseract-ocr-ell tesseract-ocr-tur tesseract-ocr-heb tesseract-ocr-ara tesseract-ocr-tha
  tesseract-ocr-vie tesseract-ocr-jpn tesseract-ocr-chi-sim tesseract-ocr-kor
)

missing=()
have_i386=$(dpkg --print-foreign-architectures | grep -c '^i386$' || true)
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ "${#missing[@]}" -eq 0 ] && [ "$have_i386" -ge 1 ] && exit 0

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if [ "$have_i386" -lt 1 ]; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: installed ${missing[*]}"
