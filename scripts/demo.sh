#!/usr/bin/env bash
# The tour of Keepora 2001: installs what the build needs, builds, makes a Windows 98 machine in
# ./machine, installs the product on it, saves the current files, boots quietly, then damages the
# machine as a fault would and shows the boot guard repairing and reporting, the shutdown guard
# warning, the backup file report and the recovery kit.
#
#   bash scripts/demo.sh [--scripted] [--edition 95|98|ME] [--machine DIR] [--no-build]
#
# At a terminal the programs ask you: press the key in brackets (in a window, type the number of
# an action and Enter). --scripted answers for you and prints each box as you would have seen it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripted=0
edition=98
machine=machine
build=1
usage() {
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
}
while [ $# -gt 0 ]; do
  case "$1" in
    --scripted) scripted=1 ;;
    --edition) [ $# -ge 2 ] || { echo "demo.sh: --edition needs 95, 98 or ME" >&2; exit 2; }
               edition="$2"; shift ;;
    --machine) [ $# -ge 2 ] || { echo "demo.sh: --machine needs a folder" >&2; exit 2; }
               machine="$2"; shift ;;
    --no-build) build=0 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2
       echo "Run \"bash scripts/demo.sh --help\" for the usage." >&2
       exit 2 ;;
  esac
  shift
done
case "$edition" in 95|98|ME|me) ;; *) echo "demo.sh: --edition takes 95, 98 or ME" >&2; exit 2 ;; esac
if [ "$scripted" = 0 ] && ! [ -t 0 ]; then
  echo "demo.sh: there is no terminal to answer the boxes; run it with --scripted" >&2
  exit 2
fi

bin="${KEEPORA_BUILD:-build}"
K="$bin/tools/keepora-machine"
KEEPFACE="$bin/tools/keepface"
SAFE="$bin/Safe/Safe"
EXIT="$bin/Exit/Exit"
failures=0
answers="$(mktemp -d)"
trap 'rm -rf "$answers"' EXIT

bold() { if [ -t 1 ]; then printf '\033[1m%s\033[0m\n' "$*"; else printf '%s\n' "$*"; fi; }
say() { printf '%s\n' "$@"; }
step_no=0
step() {
  step_no=$((step_no + 1))
  echo
  bold "== $step_no. $1"
  shift
  [ $# -gt 0 ] && say "$@"
  return 0
}
pause() {
  if [ "$scripted" = 0 ]; then
    read -r -p "   (press Enter to go on, Ctrl-C to stop) " _ </dev/tty || true
  fi
}
# Shows a command as the user would type it, then runs it.
show() {
  local line="\$" word
  for word in "$@"; do
    case "$word" in
      "$bin"/tools/*) word="${word#"$bin"/tools/}" ;;
      "$answers"/*) word="${word##*/}" ;;
      '' | *[!A-Za-z0-9_./=:+-]*) word="'$word'" ;;
    esac
    line+=" $word"
  done
  printf '%s\n' "$line"
  "$@"
}

# Runs Safe or Exit: at the terminal it asks you; scripted, it takes the answers given after
# the words (one per box) and then prints what the run showed.
run() {
  local program="$1" words="$2"
  shift 2
  local status=0
  if [ "$scripted" = 1 ]; then
    printf '%s\n' "$@" >"$answers/answers"
    printf '$ build/%s/%s --machine %s%s\n' "${program##*/}" "${program##*/}" "$machine" "${words:+ $words}"
    # shellcheck disable=SC2086
    "$program" --machine "$machine" --ui "script:$answers/answers" $words 2>"$answers/err" || status=$?
    # Answers the run did not need are no news to a reader of the tour.
    if [ "$status" = 0 ]; then
      sed '/^Unused script answers/d; /^  answer [0-9]*:/d' "$answers/err" >&2
    else
      cat "$answers/err" >&2
    fi
    "$K" log "$machine" 1 | sed '1d;$d'
  else
    printf '$ build/%s/%s --machine %s%s\n' "${program##*/}" "${program##*/}" "$machine" "${words:+ $words}"
    # shellcheck disable=SC2086
    "$program" --machine "$machine" $words || status=$?
  fi
  if [ "$status" != 0 ]; then
    say "   (${program##*/} ended with status $status)"
    [ "$scripted" = 1 ] && failures=$((failures + 1))
  fi
  return 0
}

# --- build ---------------------------------------------------------------------------------------
if [ "$build" = 1 ]; then
  step "Build" "Installing what the build needs and building (full log: build/build.log)."
  mkdir -p build
  bash scripts/install-deps.sh >build/build.log 2>&1
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >>build/build.log 2>&1
  cmake --build build -j"$(nproc)" >>build/build.log 2>&1 &
  builder=$!
  while kill -0 "$builder" 2>/dev/null; do
    pct="$(grep -o '^\[ *[0-9]*%\]' build/build.log | tail -1 | tr -d '[] ' || true)"
    printf '\r   building... %-5s' "${pct:-0%}"
    sleep 1
  done
  if wait "$builder"; then
    printf '\r   built.             \n'
  else
    printf '\r   the build failed; the end of build/build.log:\n'
    tail -20 build/build.log
    exit 1
  fi
fi
for tool in "$K" "$KEEPFACE" "$SAFE" "$EXIT"; do
  [ -x "$tool" ] || { echo "demo.sh: $tool is not built; run without --no-build" >&2; exit 1; }
done

# --- a machine with the product ------------------------------------------------------------------
step "A Windows $edition machine" \
  "A fresh emulated computer in $machine: drive C:, the Windows folder, a registry, and the" \
  "product unpacked in C:\\Keepora. (An old machine there is replaced.)"
if [ -e "$machine" ]; then
  [ -f "$machine/machine.ini" ] || { echo "demo.sh: $machine exists and is no machine folder; give --machine" >&2; exit 1; }
  rm -rf "$machine"
fi
show "$K" create "$machine" --edition "$edition"
pause

step "Install the product" \
  "Safe setup copies the start-up files into C:\\Keepora, writes the MS-DOS recovery kit and" \
  "puts Safe in the start-up list. It then asks you to save the current files with the" \
  "interface program, which here is the keepface command."
run "$SAFE" setup OK
"$K" snapshot "$machine" installed >/dev/null
pause

step "Save the current files" "What \"Save Current Files\" of the interface does; Boot on lets both guards run."
show "$KEEPFACE" save "$machine"
show "$KEEPFACE" set "$machine" Boot on
show "$K" snapshot "$machine" saved
pause

step "A quiet Windows start" \
  "Nothing has changed since the save, so the boot check has nothing to report. The first" \
  "start shows what to do when Windows no longer starts, notes the fresh install, and offers" \
  "to export the registry as text (the tour declines)."
run "$SAFE" "" "check Check1" "click Command1" OK No No
pause

# --- damage ------------------------------------------------------------------------------------
step "Something goes wrong" \
  "A fault deletes Msdos.sys, a program puts itself on the run line of Win.ini, and USER.DAT" \
  "is emptied."
show "$K" attrib "$machine" 'C:\Msdos.sys' -R -H -S
show "$K" rm "$machine" 'C:\Msdos.sys'
show "$K" ini "$machine" Win.ini windows run 'C:\WINDOWS\TEMP\PRANK.EXE'
show "$K" attrib "$machine" 'C:\WINDOWS\USER.DAT' -R -H -S
show "$K" write "$machine" 'C:\WINDOWS\USER.DAT' ''
"$K" snapshot "$machine" damaged >/dev/null
say "" "Saving now would replace the good copies with the damage; keepface refuses:"
show "$KEEPFACE" save "$machine" || true
pause

step "What changed: the change report" \
  "Safe log lists what changed since the last Windows start in C:\\Keepora\\Keepora.txt" \
  "and opens it."
run "$SAFE" log
if "$K" ls "$machine" 'C:\Keepora\Keepora.txt' >/dev/null 2>&1; then
  [ "$scripted" = 1 ] && show "$K" cat "$machine" 'C:\Keepora\Keepora.txt' | head -40
else
  say "   (the change report is not built yet)"
fi
pause

step "The next Windows start" \
  "The boot check puts Msdos.sys back from its copy and tells you what else it found."
case "$edition" in
  95) run "$SAFE" "" Yes Yes close OK OK OK No OK OK ;;
  ME | me) run "$SAFE" "" Yes Yes close OK OK OK OK OK ;;
  *) run "$SAFE" "" Yes Yes close OK OK OK No OK OK OK ;;
esac
"$K" snapshot "$machine" repaired >/dev/null
pause

step "Leaving Windows" \
  "While you work, a program adds itself to the Run key of the registry. Exit compares the" \
  "machine with the records of the boot before it lets you go, and asks whether to stay in" \
  "Windows; the tour goes on and asks for the file detail report."
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"Dialer"="C:\\\\WINDOWS\\\\TEMP\\\\DIALER.EXE"\r\n\r\n' >"$answers/dialer.reg"
show "$K" put "$machine" "$answers/dialer.reg" 'C:\WINDOWS\TEMP\DIALER.REG'
show "$K" regedit "$machine" /s 'C:\WINDOWS\TEMP\DIALER.REG'
run "$EXIT" "" No Yes OK
pause

step "The backup file report" "Each start-up file against its saved size (keepface report)."
show "$KEEPFACE" report "$machine" || true
pause

step "The recovery kit" \
  "When Windows no longer starts, you type KEEPORA at the MS-DOS prompt: C:\\Keepora.bat and" \
  "the batch files in C:\\Keepora put the saved copies back."
# Y: restore; 98 asks about its registry scanner (N); N: keep Vmm32.vxd; a key after the notes;
# N: no help, and the kit restarts the computer, which ends the session.
case "$edition" in
  98) kitKeys='KEEPORA{Enter}YNN N' ;;
  *) kitKeys='KEEPORA{Enter}YN N' ;;
esac
if [ "$scripted" = 1 ] || [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  say "   Typed for you: $kitKeys"
  show "$K" dos "$machine" --keys "$kitKeys" || true
else
  say "   A DOSBox window opens at C:\>: type KEEPORA and answer its questions."
  show "$K" dos "$machine" || true
fi
show "$KEEPFACE" report "$machine" || true
say "   The kit deletes C:\\Autoexec.bat and C:\\Config.sys; as its help says, the save puts them" \
    "   back from their saved copies."
show "$KEEPFACE" save "$machine" || true

echo
bold "== What happened"
say "- Setup copied the start-up files into C:\\Keepora; keepface save recorded them." \
    "- After the damage, the boot check put Msdos.sys back and warned about the changed and" \
    "  emptied files; keepface refused to save the damaged files over the good copies." \
    "- Safe log listed what changed; Exit caught the new Run entry before Windows was left." \
    "- The kit put the saved copies back; keepface save put back Autoexec.bat and Config.sys." \
    "- Everything each program showed is kept: $K log $machine all" \
    "- The machine at each stage is kept too: snapshots installed, saved, damaged, repaired." \
    "" \
    "Try next:" \
    "  $K reset $machine saved          # back to the saved machine" \
    "  $K edit $machine 'C:\\WINDOWS\\SYSTEM.INI'   # change a file yourself, then boot:" \
    "  $SAFE --machine $machine" \
    "  $KEEPFACE --help                 # the interface's buttons and switches"
if [ "$failures" -gt 0 ]; then
  echo "demo.sh: $failures scripted run(s) did not end in order" >&2
  exit 1
fi
