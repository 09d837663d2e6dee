#!/usr/bin/env bash
# Builds Tesmira with its tests and runs them all. With --asan, the sanitizer build instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=dev
[ "${1:-}" = "--asan" ] && preset=asan
bash "$root/scripts/deps.sh" --test
cmake --preset "$preset" -S "$root" >/dev/null
cmake --build "$root/build/$preset"
cd "$root"
ctest --preset "$preset" -j2
