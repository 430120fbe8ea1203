#!/usr/bin/env bash
# Builds the programs for Windows 95, 98 and ME (PE32, i386) with mingw-w64, puts Safe.exe,
# Exit.exe, Keepface.exe and the product's files into build-win32/dist/, and makes the release
# build-win32/keepora-2001-win32.zip (dist/ and READ-ME.TXT, to unzip into C:\Keepora):
#   bash scripts/build-win32.sh
# The product's files (its cabinet Mva.dll, tips, restore instructions, the folder's Desktop.ini,
# the MS-DOS mode program information files, Reboot.com) are the ones the emulated computer's
# builder makes, taken from a fresh machine of this build's keepora-machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --wine
jobs="$(nproc)"

cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686-win32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKEEPORA_HOST=win32 >/dev/null
cmake --build build-win32 -j"$jobs" --target Safe Exit Keepface platform_contract_tests

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target keepora-machine
machine="$(mktemp -d)"
trap 'rm -rf "$machine"' EXIT
build/tools/keepora-machine create "$machine/m" >/dev/null

dist=build-win32/dist
rm -rf "$dist"
mkdir -p "$dist"
cp build-win32/Safe/Safe.exe build-win32/Exit/Exit.exe build-win32/Keepface/Keepface.exe "$dist/"
i686-w64-mingw32-strip "$dist/Safe.exe" "$dist/Exit.exe" "$dist/Keepface.exe"
for f in Mva.dll Tips.txt Restore.txt Desktop.ini "Exit To Dos.pif" Extract.pif Reboot.com; do
  cp "$machine/m/drives/C/Keepora/$f" "$dist/"
done
# READ-ME.TXT in the line breaks of MS-DOS and Windows.
sed 's/$/\r/' scripts/release/READ-ME.TXT >"$dist/READ-ME.TXT"
echo "Built $dist:"
ls -l "$dist"

# The release: the files of C:\Keepora at the top of the zip.
zip="$PWD/build-win32/keepora-2001-win32.zip"
rm -f "$zip"
(cd "$dist" && cmake -E tar cf "$zip" --format=zip -- *)
echo "Built $zip"
