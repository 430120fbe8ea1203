#!/usr/bin/env bash
# Installs what the build needs (Debian packages); does nothing when they are there.
set -euo pipefail
# dosbox and nasm: the machine's MS-DOS side (its DOS programs are assembled with nasm; the
# recovery kit's tests run them in DOSBox). qt6-base-dev: the window interface; fonts-wine: the
# faces of the Windows 9x system fonts it draws its texts with (fonts-dejavu-core stands in for
# anything else). xvfb, xauth, xdotool and openbox: the window tests that press keys and click on
# a virtual screen, without and with a window manager.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libmspack-dev dosbox nasm
          qt6-base-dev fonts-wine fonts-dejavu-core xvfb xauth xdotool openbox)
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
