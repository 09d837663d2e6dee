#!/usr/bin/env bash
# Runs Debian's package checker on the package that deb.sh built: no error and no warning.
# Usage: lintian.sh DEB_WORK_DIR HAVE_PROGRAMS(0|1)
set -euo pipefail
work=$1 have_programs=$2
if [ "$have_programs" != 1 ]; then
  echo "SKIP: the package is built only with both programs and without sanitizers"
  exit 77
fi
command -v lintian >/dev/null || {
  echo "FAIL: lintian is missing; bash scripts/deps.sh --test installs it"
  exit 1
}
debs=("$work"/*.deb)
[ -e "${debs[0]}" ] || { echo "FAIL: no package in $work"; exit 1; }
# Informational tags are shown too, for the reader; only errors and warnings fail.
status=0
lintian --fail-on error,warning --display-info "${debs[@]}" >"$work/lintian.log" 2>&1 || status=$?
grep -vx 'running with root privileges is not recommended!' "$work/lintian.log" || true
if [ $status != 0 ]; then
  echo "FAIL: lintian reports errors or warnings (status $status)"
  exit 1
fi
echo "lintian: no error, no warning"
