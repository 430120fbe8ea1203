#!/usr/bin/env bash
# Installs what the build needs (Debian packages); does nothing when they are there.
#   bash scripts/install-deps.sh           the emulated computer's build and tests
#   bash scripts/install-deps.sh --wine    also the Windows build (mingw-w64, i686) and Wine with
#                                          its 32-bit half, which run Safe.exe and Exit.exe
set -euo pipefail
wine=0
for a in "$@"; do
  case "$a" in
    --wine) wine=1 ;;
    *) echo "usage: install-deps.sh [--wine]" >&2; exit 2 ;;
  esac
done
# dosbox and nasm: the machine's MS-DOS side (its DOS programs are assembled with nasm; the
# recovery kit's tests run them in DOSBox). qt6-base-dev and a sans-serif font: the window
# interface and its tests (offscreen). nlohmann-json3-dev: the tests read the run records as JSON.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libmspack-dev dosbox nasm
          qt6-base-dev fonts-dejavu-core nlohmann-json3-dev)
# The Windows programs: the i686 cross compiler (its -win32 thread model), binutils' objdump for
# the import test, and Wine; wine32 is an i386 package, so dpkg must know that architecture.
if [ $wine = 1 ]; then
  packages+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386)
fi
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ $wine = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  force_update=1
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "${force_update:-0}" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
