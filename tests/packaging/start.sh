#!/usr/bin/env bash
# Starts the installed program under Xvfb and reads which windows it opens.
#   menu:      as the desktop entry says (Exec run in Path): the main window "Tesmira" opens
#              and no error dialog, so the introduction text was found;
#   elsewhere: the program itself from a folder without the texts: the file-open error dialog
#              comes first and the main window waits behind it (it has no fallback folder).
# The error dialog's title is the program's own, not "Tesmira", which tells the two apart.
# With TEXTS_DIR, the program must also run in that folder (the menu's launcher picks it).
# Usage: start.sh PREFIX menu|elsewhere HAVE_PROGRAMS(0|1) [TEXTS_DIR]
set -euo pipefail
prefix=$1 mode=$2 have_programs=$3 want_dir=${4:-}
support=$(cd "$(dirname "$0")/../support" && pwd)
# shellcheck source=../support/window_tools.sh
source "$support/window_tools.sh"
if [ "$have_programs" != 1 ]; then
  echo "SKIP: the window (target tesmira) is not part of this build"
  exit 77
fi
command -v xdotool >/dev/null || {
  echo "FAIL: xdotool is missing; bash scripts/deps.sh --test installs it"
  exit 1
}
# The rest runs on a private X server, which ends with it.
[ -n "${TESMIRA_XSERVER:-}" ] || exec python3 "$support/xserver.py" -- bash "$0" "$@"

desktop="$prefix/share/applications/org.tesmira.Tesmira.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
path=$(sed -n 's/^Path=//p' "$desktop")
work=$(mktemp -d)
trap 'stop_program; rm -rf "$work"' EXIT
case "$mode" in
menu) dir=$path ;;
elsewhere) dir=$work exec_line=tesmira ;;
*) echo "usage: start.sh PREFIX menu|elsewhere 0|1" >&2; exit 2 ;;
esac

# shellcheck disable=SC2086 # the Exec line is split into words as the menu splits it
start_program "$work/app.log" "$dir" PATH="$prefix/bin:$PATH" $exec_line
if ! wait_for_window "$program_pid" >/dev/null; then
  echo "FAIL: $exec_line, started in $dir, opened no window"
  cat "$work/app.log"
  exit 1
fi
# A dialog raised while the window is created would be mapped by now; let it show up.
sleep 1
titles=$(for w in $(xdotool search --onlyvisible --pid "$program_pid"); do xdotool getwindowname "$w"; done)
main=$(grep -cx 'Tesmira' <<<"$titles" || true)
others=$(grep -cvx 'Tesmira' <<<"$titles" || true)
echo "visible windows, started in $dir:"
sed 's/^/  /' <<<"$titles"

ran_in=$(readlink "/proc/$program_pid/cwd" || true)
echo "the program runs in $ran_in"
if [ -n "$want_dir" ] && [ "$ran_in" != "$want_dir" ]; then
  echo "FAIL: want it to run in $want_dir"
elif [ "$mode" = menu ]; then
  [ "$main" = 1 ] && [ "$others" = 0 ] && { echo "main window alone: the texts were found"; exit 0; }
  echo "FAIL: want the main window \"Tesmira\" alone (an extra window is an error dialog)"
else
  [ "$main" = 0 ] && [ "$others" -ge 1 ] && { echo "error dialog before the main window"; exit 0; }
  echo "FAIL: want the file-open error dialog and the main window not yet shown"
fi
cat "$work/app.log"
exit 1
