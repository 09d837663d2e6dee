#!/usr/bin/env bash
# Runs a test as an unprivileged user when started as root (as CI is): a file of mode 000 stops
# a user but not root. The user is nobody, with a HOME of its own that is thrown away after; the
# test binary and the texts are copied there, since the build tree may lie where nobody cannot
# reach (a clone under /root).
#   run_unprivileged.sh TEXTS_DIR TEST_BINARY [ARGS...]
set -euo pipefail
texts=$1
binary=$2
shift 2
if [ "$(id -u)" -ne 0 ]; then
  TESMIRA_TEXTS_DIR=$texts exec "$binary" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chmod 755 "$home"
mkdir -m 700 "$home/runtime"
cp "$binary" "$home/test"
cp -r "$texts" "$home/texts"
chown -R 65534:65534 "$home"
setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env \
  env HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home/runtime" LC_ALL=C PATH=/usr/bin:/bin \
  TESMIRA_TEXTS_DIR="$home/texts" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  "$home/test" "$@"
