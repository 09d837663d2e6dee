#!/usr/bin/env bash
# Builds Tesmira and starts the window from the texts folder, where it finds its twenty files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target tesmira tesmira-calc
cd "$root/texts"
exec "$root/build/release/ui/tesmira"
