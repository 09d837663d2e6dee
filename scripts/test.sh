#!/usr/bin/env bash
# Builds Tesmira with its tests and runs them all. With --asan, the sanitizer build instead; with
# --soft, the build on the software unit; with --arm64, the cross-build for 64-bit ARM, its tests
# run under qemu-aarch64; with --arm64-window, that build with the window and its Debian package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=dev
deps=(--test)
case "${1:-}" in
  "") ;;
  --asan) preset=asan ;;
  --soft) preset=soft ;;
  --arm64) preset=arm64 deps+=(--arm64) ;;
  --arm64-window) preset=arm64-window deps+=(--arm64-window) ;;
  *) echo "usage: bash scripts/test.sh [--asan | --soft | --arm64 | --arm64-window]" >&2; exit 2 ;;
esac
bash "$root/scripts/deps.sh" "${deps[@]}"
cmake --preset "$preset" -S "$root" >/dev/null
cmake --build "$root/build/$preset"
cd "$root"
ctest --preset "$preset" -j2
