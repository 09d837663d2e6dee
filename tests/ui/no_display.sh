#!/usr/bin/env bash
# Without a display tesmira says so in one line and exits 1, instead of the toolkit's abort.
# Usage: no_display.sh TESMIRA
set -u
program=$1
failures=0

# expect REASON ENV... : runs the program with the environment changed and checks the outcome.
expect() {
  local reason=$1
  shift
  local err status
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 20 "$program" 2>&1 >/dev/null)
  status=$?
  local want="tesmira: cannot open a display: $reason"
  if [ "$status" -ne 1 ] || [ "$err" != "$want" ]; then
    echo "FAIL with $*: status $status, said:"
    echo "$err"
    echo "wanted status 1 and: $want"
    failures=$((failures + 1))
  fi
}

expect "neither DISPLAY nor WAYLAND_DISPLAY is set"
expect "neither DISPLAY nor WAYLAND_DISPLAY is set" QT_QPA_PLATFORM=xcb
expect "no X server answers at DISPLAY=:59999" DISPLAY=:59999
expect "DISPLAY=:x:y is not a display name" DISPLAY=:x:y
expect "WAYLAND_DISPLAY is not set" QT_QPA_PLATFORM=wayland
[ "$failures" -eq 0 ] || exit 1
echo "no-display start: one line and status 1 in every case"
