#!/usr/bin/env bash
# Wine prefixes that run Safe.exe and Exit.exe on a machine made by `keepora-machine create`.
#
#   scripts/wine-prefix.sh make PREFIX [--headless]
#       Makes a 32-bit Wine prefix once (Wine's first start takes a while); nothing when PREFIX
#       already holds one. Its profile functions then read Win.ini and System.ini themselves, as
#       Windows 9x does (Wine maps sections of them to the registry). --headless sets Wine's
#       graphics driver to "null" (no X display needed; no window can be shown).
#   scripts/wine-prefix.sh attach PREFIX MACHINE [--from BASE] [--version win95|win98|winme]
#                                 [--import-registry]
#       Gives the machine's drives to PREFIX: dosdevices/c: points at MACHINE/drives/C (and d: at
#       drives/D, ...), and the machine's Windows folder gets a link "system32" to Wine's own
#       system folder (Wine cannot start without it; the link costs nothing, a copy 530 MB).
#       With --from, PREFIX is first made as a light copy of the prefix BASE (its registry and
#       settings; the system folder stays BASE's), so that several machines run side by side,
#       each with a registry of its own (a later attach of PREFIX remembers BASE). With
#       --import-registry the machine's registry files (SYSTEM.DAT, USER.DAT, on ME CLASSES.DAT:
#       REGEDIT4 text) are imported into Wine's registry, USER.DAT's HKEY_USERS\.DEFAULT as
#       HKEY_CURRENT_USER, so that the programs find the machine's values there. --version sets the Windows version Wine reports.
#   scripts/wine-prefix.sh detach MACHINE
#       Removes the link to Wine's system folder from the machine's Windows folder (the emulated
#       computer refuses a link that leaves its drives).
#   scripts/wine-prefix.sh version PREFIX win95|win98|winme
#       HKCU\Software\Wine Version: GetVersionExA then reports 4.00, 4.10 or 4.90, platform 1.
#   scripts/wine-prefix.sh reg PREFIX KEY NAME TYPE DATA
#       Writes one registry value (wine reg add KEY /v NAME /t TYPE /d DATA /f), e.g.
#       reg P 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' Loader REG_SZ 'C:\LOAD.EXE'
#   scripts/wine-prefix.sh run PREFIX PROGRAM [ARGS...]
#       Runs a Windows program in PREFIX and waits for it; the exit status is the program's.
#
# Every command runs with WINEDEBUG=-all and WINEARCH=win32, and leaves the prefix's registry
# written to its files (wineserver -w) before it returns.
set -euo pipefail

die() {
  echo "wine-prefix.sh: $*" >&2
  exit 2
}
usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

export WINEDEBUG=-all WINEARCH=win32
# No prompts for Wine's .NET and HTML add-ons: the programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
command -v wine >/dev/null || die "wine is not installed (bash scripts/install-deps.sh --wine)"

# Wine's own registry tool, named in full: a machine's Windows folder comes first in the search
# path, and its programs are the machine's, not Wine's.
WINE_REG='C:\windows\system32\reg.exe'

absolute() { (cd "$1" && pwd -P); }

# Runs wine in the prefix $1 with the remaining words, and waits for its server to write the
# registry.
in_prefix() {
  local prefix=$1
  shift
  local status=0
  WINEPREFIX="$prefix" wine "$@" || status=$?
  WINEPREFIX="$prefix" wineserver -w
  return $status
}

reg_add() {
  local prefix=$1 key=$2 name=$3 type=$4 data=$5
  WINEPREFIX="$prefix" wine "$WINE_REG" add "$key" /v "$name" /t "$type" /d "$data" /f >/dev/null ||
    die "cannot write $key\\$name in $prefix"
}

set_version() {
  local prefix=$1 version=$2
  case "$version" in
    win95 | win98 | winme) ;;
    *) die "unknown Windows version '$version' (win95, win98 or winme)" ;;
  esac
  reg_add "$prefix" 'HKCU\Software\Wine' Version REG_SZ "$version"
  WINEPREFIX="$prefix" wineserver -w
}

cmd_make() {
  local prefix="" headless=0
  for a in "$@"; do
    case "$a" in
      --headless) headless=1 ;;
      -*) usage ;;
      *) [ -z "$prefix" ] && prefix=$a || usage ;;
    esac
  done
  [ -n "$prefix" ] || usage
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    WINEPREFIX="$(absolute "$prefix")" wineboot -i >/dev/null 2>&1 || die "wineboot failed in $prefix"
    WINEPREFIX="$(absolute "$prefix")" wineserver -w
    [ -d "$prefix/drive_c/windows/system32" ] || die "$prefix has no windows/system32 after wineboot"
  fi
  prefix=$(absolute "$prefix")
  # Windows NT maps sections of Win.ini and System.ini to the registry, and Wine does the same;
  # Windows 9x reads and writes the files themselves.
  WINEPREFIX="$prefix" wine "$WINE_REG" delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\IniFileMapping' \
    /f >/dev/null 2>&1 || true
  # Wine's desktop-menu tool is not part of a Windows 9x start (and would write into the host's
  # menus): it leaves the RunServices key.
  WINEPREFIX="$prefix" wine "$WINE_REG" delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices' \
    /v winemenubuilder /f >/dev/null 2>&1 || true
  if [ $headless = 1 ]; then
    reg_add "$prefix" 'HKCU\Software\Wine\Drivers' Graphics REG_SZ null
  fi
  WINEPREFIX="$prefix" wineserver -w
  echo "$prefix"
}

# The machine's folder for a Windows path such as C:\WINDOWS (names matched without regard to
# case, as Windows does).
machine_folder() {
  local machine=$1 windows_path=$2
  local drive=${windows_path:0:1} rest=${windows_path:3}
  local dir
  dir=$(find "$machine/drives" -mindepth 1 -maxdepth 1 -iname "$drive" -type d | head -n1)
  [ -n "$dir" ] || return 1
  local part
  IFS='\' read -r -a parts <<<"$rest"
  for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    local next
    next=$(find "$dir" -mindepth 1 -maxdepth 1 -iname "$part" -type d | head -n1)
    [ -n "$next" ] || return 1
    dir=$next
  done
  echo "$dir"
}

# Imports the machine's registry files (REGEDIT4 text) into the prefix's registry.
import_registry() {
  local prefix=$1 windows_dir=$2 name file
  for name in SYSTEM.DAT USER.DAT CLASSES.DAT; do
    file=$(find "$windows_dir" -mindepth 1 -maxdepth 1 -iname "$name" -type f | head -n1)
    [ -n "$file" ] || continue
    head -c 8 "$file" | grep -q '^REGEDIT4' || die "$file is not a registry in REGEDIT4 text"
    sed 's/^\[HKEY_USERS\\\.DEFAULT/[HKEY_CURRENT_USER/' "$file" >"$prefix/keepora-import.reg"
    WINEPREFIX="$prefix" wine "$WINE_REG" import "Z:$(echo "$prefix/keepora-import.reg" | tr / '\\')" ||
      die "Wine's registry editor could not import $file (reg import)"
    rm -f "$prefix/keepora-import.reg"
  done
  WINEPREFIX="$prefix" wineserver -w
}

cmd_attach() {
  local prefix="" machine="" base="" version="" import=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --import-registry) import=1 ;;
      --from) base=${2:?}; shift ;;
      --version) version=${2:?}; shift ;;
      -*) usage ;;
      *) if [ -z "$prefix" ]; then prefix=$1; elif [ -z "$machine" ]; then machine=$1; else usage; fi ;;
    esac
    shift
  done
  [ -n "$prefix" ] && [ -n "$machine" ] || usage
  [ -f "$machine/machine.ini" ] && [ -d "$machine/drives/C" ] ||
    die "$machine is not a machine folder (no machine.ini or drives/C)"
  machine=$(absolute "$machine")

  if [ -n "$base" ]; then
    [ -f "$base/system.reg" ] || die "$base is not a Wine prefix (make it first)"
    base=$(absolute "$base")
    if [ ! -f "$prefix/system.reg" ]; then
      mkdir -p "$prefix/dosdevices"
      # The registry and the stamp that tells Wine the prefix is up to date (without it Wine
      # would set the prefix up again at its first start).
      cp -p "$base"/system.reg "$base"/user.reg "$base"/userdef.reg "$base"/.update-timestamp "$prefix"/
    fi
    echo "$base" >"$prefix/.keepora-base"
  else
    [ -f "$prefix/system.reg" ] || die "$prefix is not a Wine prefix (make it first, or give --from)"
    if [ -f "$prefix/.keepora-base" ]; then
      base=$(cat "$prefix/.keepora-base")
    else
      base=$(absolute "$prefix")
    fi
  fi
  prefix=$(absolute "$prefix")
  local system32="$base/drive_c/windows/system32"
  [ -d "$system32" ] || die "$base has no drive_c/windows/system32"

  # Drives: every one-letter folder of the machine, and no other drive but Wine's z: (the host's
  # root, which Wine needs to name the program it starts).
  local link
  for link in "$prefix"/dosdevices/?:; do
    [ -L "$link" ] || continue
    case "$(basename "$link")" in z:) ;; *) rm -f "$link" ;; esac
  done
  local d
  for d in "$machine"/drives/?; do
    [ -d "$d" ] || continue
    local letter
    letter=$(basename "$d" | tr 'A-Z' 'a-z')
    ln -sfn "$d" "$prefix/dosdevices/$letter:"
  done
  [ -e "$prefix/dosdevices/z:" ] || ln -sfn / "$prefix/dosdevices/z:"

  # The system folder Wine loads its libraries from, linked into the machine's Windows folder.
  local windows_path windows_dir
  windows_path=$(sed -n 's/^[[:space:]]*WindowsDirectory[[:space:]]*=[[:space:]]*//p' "$machine/machine.ini" |
    head -n1 | tr -d '\r' | sed 's/[[:space:]]*;.*$//; s/[[:space:]]*$//')
  [ -n "$windows_path" ] || die "$machine/machine.ini names no WindowsDirectory"
  windows_dir=$(machine_folder "$machine" "$windows_path") ||
    die "the machine has no folder $windows_path"
  local existing
  existing=$(find "$windows_dir" -mindepth 1 -maxdepth 1 -iname system32 | head -n1)
  if [ -n "$existing" ] && [ ! -L "$existing" ]; then
    die "$existing is a folder of the machine; it is not replaced by Wine's system folder"
  fi
  [ -n "$existing" ] && rm -f "$existing"
  ln -sfn "$system32" "$windows_dir/system32"

  [ $import = 0 ] || import_registry "$prefix" "$windows_dir"
  [ -z "$version" ] || set_version "$prefix" "$version"
  echo "$prefix"
}

# The link to Wine's system folder in the machine's Windows folder ("" when there is none).
system32_link() {
  local machine=$1 windows_path windows_dir link
  windows_path=$(sed -n 's/^[[:space:]]*WindowsDirectory[[:space:]]*=[[:space:]]*//p' "$machine/machine.ini" |
    head -n1 | tr -d '\r' | sed 's/[[:space:]]*;.*$//; s/[[:space:]]*$//')
  [ -n "$windows_path" ] || return 0
  windows_dir=$(machine_folder "$machine" "$windows_path") || return 0
  link=$(find "$windows_dir" -mindepth 1 -maxdepth 1 -iname system32 -type l | head -n1)
  echo "$link"
}

cmd_detach() {
  [ $# -eq 1 ] || usage
  [ -f "$1/machine.ini" ] || die "$1 is not a machine folder (no machine.ini)"
  local link
  link=$(system32_link "$1")
  [ -z "$link" ] || rm -f "$link"
}

cmd_version() {
  [ $# -eq 2 ] || usage
  [ -f "$1/system.reg" ] || die "$1 is not a Wine prefix"
  set_version "$(absolute "$1")" "$2"
}

cmd_reg() {
  [ $# -eq 5 ] || usage
  [ -f "$1/system.reg" ] || die "$1 is not a Wine prefix"
  local prefix
  prefix=$(absolute "$1")
  reg_add "$prefix" "$2" "$3" "$4" "$5"
  WINEPREFIX="$prefix" wineserver -w
}

cmd_run() {
  [ $# -ge 2 ] || usage
  [ -f "$1/system.reg" ] || die "$1 is not a Wine prefix"
  local prefix
  prefix=$(absolute "$1")
  shift
  in_prefix "$prefix" "$@"
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
  make) cmd_make "$@" ;;
  attach) cmd_attach "$@" ;;
  detach) cmd_detach "$@" ;;
  version) cmd_version "$@" ;;
  reg) cmd_reg "$@" ;;
  run) cmd_run "$@" ;;
  -h | --help | help) usage ;;
  *) usage ;;
esac
