#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the window: the built program is started
# from texts/ on a private Xvfb display, computes 1 / 7, and the window is captured once the
# credit line has been typed. Needs xvfb, xdotool and imagemagick (bash scripts/deps.sh --test).
# Usage: make-screenshot.sh [PATH_TO_TESMIRA]   (default: build/release, then build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-}
if [ -z "$program" ]; then
  for candidate in "$root/build/release/ui/tesmira" "$root/build/dev/ui/tesmira"; do
    [ -x "$candidate" ] && program=$candidate && break
  done
fi
[ -n "$program" ] && [ -x "$program" ] || {
  echo "make-screenshot.sh: no built tesmira; build it first (bash scripts/run.sh builds one)" >&2
  exit 1
}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
for tool in Xvfb xdotool import; do
  command -v $tool >/dev/null || {
    echo "make-screenshot.sh: $tool is missing; bash scripts/deps.sh --test installs it" >&2
    exit 1
  }
done

work=$(mktemp -d)
xvfb="" app=""
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -dpi 96 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
  # The number and its newline may come in two writes: wait for the whole line.
  [ "$(wc -l <"$work/display")" -ge 1 ] && break
  sleep 0.1
done
[ "$(wc -l <"$work/display")" -ge 1 ] || { echo "make-screenshot.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# The C locale's "." separator, so the picture is the same whoever makes it.
(cd "$root/texts" && exec env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb "$program") >"$work/app.log" 2>&1 &
app=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$app" --name '^Tesmira$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "make-screenshot.sh: the window did not open" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 0.5

# Places are those of the window's layout: operand x, operand y, then the "/" button.
type_into() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$3"
}
type_into 150 18 1
type_into 150 45 7
xdotool mousemove --window "$window" 201 158 click 1
xdotool mousemove --window "$window" 790 590
# The credit line takes 3.2 s to type in full.
sleep 4

mkdir -p "$root/docs"
import -window "$window" -strip "png:$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"
