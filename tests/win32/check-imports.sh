#!/usr/bin/env bash
# The import test of the Windows programs: every function an .exe imports must be one that
# Windows 95 and 98 export, from a DLL that Windows 95 has. The list of such functions, each with
# its source, is tests/win32/windows9x-imports.txt; a new import fails until it is checked and
# added there.
#   bash tests/win32/check-imports.sh build-win32/dist/Safe.exe build-win32/dist/Exit.exe
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
list="$here/windows9x-imports.txt"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"
[ $# -gt 0 ] || { echo "usage: check-imports.sh PROGRAM.exe..." >&2; exit 2; }
allowed_dlls="KERNEL32.DLL USER32.DLL GDI32.DLL ADVAPI32.DLL SHELL32.DLL COMDLG32.DLL MSVCRT.DLL"
# The known functions: "DLL FUNCTION" in upper-case DLL names.
known="$(sed -e 's/#.*//' "$list" | awk 'NF >= 2 { print toupper($1) " " $2 }' | sort -u)"
status=0
for exe in "$@"; do
  [ -f "$exe" ] || { echo "$exe: no such file" >&2; status=1; continue; }
  if ! "$objdump" -f "$exe" | grep -q 'file format pei-i386'; then
    echo "$exe: not a PE32 (i386) program" >&2
    status=1
    continue
  fi
  imports="$("$objdump" -p "$exe" | awk '
    /^\tDLL Name: / { dll = toupper($3); next }
    /^\tvma:  Hint\/Ord Member-Name/ { inlist = 1; next }
    inlist && NF == 0 { inlist = 0; next }
    inlist && dll != "" && NF >= 3 { print dll " " $3 }
    inlist && dll != "" && NF == 2 { print dll " " $2 }
  ' | sort -u)"
  if [ -z "$imports" ]; then
    echo "$exe: no import table found" >&2
    status=1
    continue
  fi
  count=0
  while read -r dll fn; do
    count=$((count + 1))
    case " $allowed_dlls " in
      *" $dll "*) ;;
      *) echo "$exe: imports from $dll, a DLL Windows 95 does not have ($fn)"; status=1; continue ;;
    esac
    if ! grep -qxF "$dll $fn" <<<"$known"; then
      echo "$exe: imports $dll $fn, which is not in tests/win32/windows9x-imports.txt:" \
        "check that Windows 95 and 98 export it, then add it with its source"
      status=1
    fi
  done <<<"$imports"
  echo "$exe: $count imports checked"
done
exit $status
