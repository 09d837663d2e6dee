# shellcheck shell=bash
# What the shell scripts do on a display that tests/support/xserver.py started for them; source
# it. Such a script runs itself on a private X server first:
#
#   [ -n "${TESMIRA_XSERVER:-}" ] || exec python3 .../tests/support/xserver.py -- bash "$0" "$@"
#
#   start_program LOG DIR COMMAND...          runs COMMAND from DIR on the display, with Qt's xcb
#                                             platform, in the background; its process id in
#                                             program_pid, its output in LOG
#   stop_program                              ends it (safe to call twice, as from a trap)
#   wait_for_window PID [XDOTOOL_SEARCH_OPTION...]
#                                             prints the first visible window of process PID that
#                                             matches, waiting up to 30 s; fails if PID ends first
#
# Needs Xvfb and xdotool (bash scripts/deps.sh --test).

program_pid=""

start_program() {
  local log=$1 dir=$2
  shift 2
  # exec keeps the process id, which is how its windows are found (_NET_WM_PID).
  (cd "$dir" && exec env QT_QPA_PLATFORM=xcb "$@") >"$log" 2>&1 &
  program_pid=$!
}

stop_program() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  program_pid=""
}

wait_for_window() {
  local pid=$1
  shift
  local window _
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$pid" "$@" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && { echo "$window"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
