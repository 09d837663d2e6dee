#!/usr/bin/env bash
# Runs a test as an unprivileged user when started as root (as CI is): a file of mode 000 stops
# a user but not root. The user is nobody, with a HOME of its own that is thrown away after.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then exec "$@"; fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
chown -R 65534:65534 "$home"
# Every directory down to the test binary must let nobody through.
setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env \
  env HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home/runtime" LC_ALL=C PATH=/usr/bin:/bin \
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$@"
