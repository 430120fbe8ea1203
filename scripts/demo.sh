#!/usr/bin/env bash
# Installs, builds, creates a default machine in ./machine (Windows 98) if there is none, installs
# the product on it and runs a boot check, asking the user at this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
[ -f machine/machine.ini ] || ./build/tools/keepora-machine create machine --edition 98
./build/Safe/Safe --machine machine setup
./build/Safe/Safe --machine machine
