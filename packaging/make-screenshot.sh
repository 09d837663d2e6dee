#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the window: the built program is started
# from texts/ on a private Xvfb display, computes 1 / 7, and the window is captured once the
# credit line has been typed. With --steps it makes docs/screenshot-steps.png instead: under
# cs_CZ.UTF-8, 0,1 + 0,2 and then F2, the summary and the first steps; with --anatomy,
# docs/screenshot-anatomy.png: the same sum and then F3, the anatomy of its numbers.
# Needs xvfb, xdotool and imagemagick (bash scripts/deps.sh --test).
# Usage: make-screenshot.sh [--steps | --anatomy] [PATH_TO_TESMIRA]   (default: build/release, then build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
steps=false
panel_key=F2
case "${1:-}" in
  --steps) steps=true; shift ;;
  --anatomy) steps=true; panel_key=F3; shift ;;
esac
# shellcheck source=../tests/support/window_tools.sh
source "$root/tests/support/window_tools.sh"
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

# The rest runs on a private X server, which ends with it.
if [ -z "${TESMIRA_XSERVER:-}" ]; then
  again=()
  $steps && [ $panel_key = F2 ] && again+=(--steps)
  $steps && [ $panel_key = F3 ] && again+=(--anatomy)
  exec python3 "$root/tests/support/xserver.py" --xvfb=-dpi --xvfb=96 -- \
    bash "$0" "${again[@]}" "$program"
fi

work=$(mktemp -d)
trap 'stop_program; rm -rf "$work"' EXIT

# A fixed locale, so the picture is the same whoever makes it: the C locale's "." separator, or
# Czech for the steps, as a learner reads them.
locale=C.UTF-8
$steps && locale=cs_CZ.UTF-8
start_program "$work/app.log" "$root/texts" LC_ALL=$locale "$program"
window=$(wait_for_window "$program_pid" --name '^Tesmira$') ||
  { echo "make-screenshot.sh: the window did not open" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 0.5

# Places are those of the window's layout: operand x, operand y, then the "/" button.
type_into() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$3"
}
picture=$root/docs/screenshot.png
if $steps; then
  picture=$root/docs/screenshot-steps.png
  [ $panel_key = F3 ] && picture=$root/docs/screenshot-anatomy.png
  type_into 150 18 0,1
  type_into 150 45 0,2
  xdotool mousemove --window "$window" 60 157 click 1
  xdotool key $panel_key
  # Into the panel, at its beginning: the story first, or the first number taken apart.
  xdotool mousemove --window "$window" 520 200 click 1
  xdotool key ctrl+Home
else
  type_into 150 18 1
  type_into 150 45 7
  xdotool mousemove --window "$window" 201 158 click 1
fi
xdotool mousemove --window "$window" 790 590
# The credit line takes 3.2 s to type in full.
sleep 4

mkdir -p "$root/docs"
import -window "$window" -strip "png:$picture"
echo "wrote $picture"
