#!/usr/bin/env bash
# The Windows programs' own tests, after scripts/build-win32.sh:
#   1. the import test: Safe.exe and Exit.exe import only what Windows 95 and 98 export;
#   2. the platform's contract table on the Win32 host, under Wine set to Windows 98, in a Wine
#      prefix made for this run (and removed after it).
#   bash tests/win32/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
dist=build-win32/dist
if [ ! -f "$dist/Safe.exe" ] || [ ! -f "$dist/Exit.exe" ]; then
  echo "run.sh: build the Windows programs first: bash scripts/build-win32.sh" >&2
  exit 2
fi
status=0
echo "== import test"
bash tests/win32/check-imports.sh "$dist/Safe.exe" "$dist/Exit.exe" "$dist/Keepface.exe" || status=1

echo "== platform contract on the Win32 host (Wine, Windows 98)"
cmake --build build-win32 --target platform_contract_tests -j"$(nproc)" >/dev/null
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win32
# Whatever happens, the prefix's server ends and the prefix goes.
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# The first start makes the prefix (slow); the version is set before the programs run.
wine reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null 2>&1
wine build-win32/tests/win32/platform_contract_tests.exe || status=1
exit $status
