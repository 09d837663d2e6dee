# shellcheck shell=bash
# A private X server (Xvfb) for the shell scripts that need a real display; source it.
#
#   start_xserver WORK_DIR [XVFB_OPTION...]   starts Xvfb on a free display and exports DISPLAY;
#                                             its messages go to WORK_DIR/xvfb.log
#   start_program DIR COMMAND...              runs COMMAND from DIR on that display, with Qt's
#                                             xcb platform, in the background; its process id
#                                             in program_pid, its output in WORK_DIR/app.log
#   stop_xserver                              ends the program and the server (safe to call
#                                             twice, as from a trap)
#   wait_for_window PID [XDOTOOL_SEARCH_OPTION...]
#                                             prints the first visible window of process PID that
#                                             matches, waiting up to 30 s; fails if PID ends first
#
# The Python scripts have the same in xserver.py. Needs Xvfb, xdpyinfo and xdotool
# (bash scripts/deps.sh --test).

xserver_pid="" xserver_work="" program_pid=""

start_xserver() {
  local work=$1
  shift
  xserver_work=$work
  local tool
  for tool in Xvfb xdpyinfo; do
    command -v "$tool" >/dev/null || {
      echo "$tool is missing; bash scripts/deps.sh --test installs it" >&2
      return 1
    }
  done
  local _
  for _ in 1 2 3; do
    : >"$work/display"
    # -displayfd picks a free display, so parallel runs and a developer's own X never clash.
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 "$@" \
      3>"$work/display" 2>>"$work/xvfb.log" &
    xserver_pid=$!
    for _ in $(seq 200); do
      # The number and its newline may come in two writes: wait for the whole line.
      [ "$(wc -l <"$work/display")" -ge 1 ] && break
      kill -0 "$xserver_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ "$(wc -l <"$work/display")" -ge 1 ]; then
      DISPLAY=":$(head -n1 "$work/display")"
      export DISPLAY
      # A display that refuses its first client is given up for a new one: X servers of other
      # runs starting and ending beside it have been seen to leave a reported display number
      # unreachable.
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    stop_xserver
  done
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  return 1
}

start_program() {
  local dir=$1
  shift
  # exec keeps the process id, which is how its windows are found (_NET_WM_PID).
  (cd "$dir" && exec env QT_QPA_PLATFORM=xcb "$@") >"$xserver_work/app.log" 2>&1 &
  program_pid=$!
}

stop_xserver() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  program_pid=""
  if [ -n "$xserver_pid" ]; then
    kill "$xserver_pid" 2>/dev/null || true
    wait "$xserver_pid" 2>/dev/null || true
  fi
  xserver_pid=""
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
