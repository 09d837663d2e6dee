#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the window: the built program is started
# from texts/ on a private Xvfb display, computes 1 / 7, and the window is captured once the
# credit line has been typed. Needs xvfb, xdotool and imagemagick (bash scripts/deps.sh --test).
# Usage: make-screenshot.sh [PATH_TO_TESMIRA]   (default: build/release, then build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/support/xserver.sh
source "$root/tests/support/xserver.sh"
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
for tool in xdotool import; do
  command -v $tool >/dev/null || {
    echo "make-screenshot.sh: $tool is missing; bash scripts/deps.sh --test installs it" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'stop_xserver; rm -rf "$work"' EXIT

start_xserver "$work" -dpi 96 || { echo "make-screenshot.sh: no X server" >&2; exit 1; }

# The C locale's "." separator, so the picture is the same whoever makes it.
start_program "$root/texts" LC_ALL=C.UTF-8 "$program"
window=$(wait_for_window "$program_pid" --name '^Tesmira$') ||
  { echo "make-screenshot.sh: the window did not open" >&2; cat "$work/app.log" >&2; exit 1; }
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
