#!/usr/bin/env bash
# Installs, builds, creates a default machine in ./machine (Windows 98) if there is none, installs
# the product on it, saves the current files as the interface program would, and runs the boot
# check of a Windows start, asking the user at this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
[ -f machine/machine.ini ] || ./build/tools/keepora-machine create machine --edition 98
./build/Safe/Safe --machine machine setup
./build/tools/keepora-machine save machine
./build/Safe/Safe --machine machine
