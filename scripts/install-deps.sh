#!/usr/bin/env bash
# Installs what the build needs (Debian packages); does nothing when they are there.
set -euo pipefail
# dosbox and nasm: the machine's MS-DOS side (its DOS programs are assembled with nasm; the
# recovery kit's tests run them in DOSBox). qt6-base-dev and a sans-serif font: the window
# interface and its tests (offscreen). nlohmann-json3-dev: the tests read the run records as JSON.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libmspack-dev dosbox nasm
          qt6-base-dev fonts-dejavu-core nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
