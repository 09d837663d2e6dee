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
if [ "$have_programs" != 1 ]; then
  echo "SKIP: the window (target tesmira) is not part of this build"
  exit 77
fi
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || {
    echo "FAIL: $tool is missing; bash scripts/deps.sh --test installs it"
    exit 1
  }
done

desktop="$prefix/share/applications/org.tesmira.Tesmira.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
path=$(sed -n 's/^Path=//p' "$desktop")
work=$(mktemp -d)
xvfb="" app=""
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
case "$mode" in
menu) dir=$path ;;
elsewhere) dir=$work exec_line=tesmira ;;
*) echo "usage: start.sh PREFIX menu|elsewhere 0|1" >&2; exit 2 ;;
esac

# -displayfd picks a free display, so parallel runs and a developer's own X never clash. With
# several servers starting at once, one has been seen to report a display that then refused
# every client: such a server is replaced.
for attempt in 1 2 3; do
  : >"$work/display"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    # The number and its newline may come in two writes: wait for the whole line.
    [ "$(wc -l <"$work/display")" -ge 1 ] && break
    sleep 0.1
  done
  [ "$(wc -l <"$work/display")" -ge 1 ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  xdpyinfo >/dev/null 2>&1 && break
  echo "Xvfb on $DISPLAY refuses clients (attempt $attempt); starting another"
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
[ -n "$xvfb" ] || { echo "FAIL: no Xvfb accepted a client"; exit 1; }

# exec keeps the program's process id, which is how its windows are found (_NET_WM_PID).
(cd "$dir" && exec env QT_QPA_PLATFORM=xcb PATH="$prefix/bin:$PATH" $exec_line) \
  >"$work/app.log" 2>&1 &
app=$!

windows=""
for _ in $(seq 300); do
  windows=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null || true)
  [ -n "$windows" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$windows" ]; then
  echo "FAIL: $exec_line, started in $dir, opened no window"
  cat "$work/app.log"
  exit 1
fi
# A dialog raised while the window is created would be mapped by now; let it show up.
sleep 1
titles=$(for w in $(xdotool search --onlyvisible --pid "$app"); do xdotool getwindowname "$w"; done)
main=$(grep -cx 'Tesmira' <<<"$titles" || true)
others=$(grep -cvx 'Tesmira' <<<"$titles" || true)
echo "visible windows, started in $dir:"
sed 's/^/  /' <<<"$titles"

ran_in=$(readlink "/proc/$app/cwd" || true)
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
