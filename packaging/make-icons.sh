#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from its SVG into the hicolor tree beside it.
# The PNGs are committed, so only someone who changes the SVG runs this (needs librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg="$here/icons/hicolor/scalable/apps/org.tesmira.Tesmira.svg"
command -v rsvg-convert >/dev/null || {
  echo "make-icons.sh: rsvg-convert is missing; install librsvg2-bin" >&2
  exit 1
}
for size in 16 24 32 48 256; do
  dir="$here/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  # rsvg-convert always writes 8-bit RGBA, which is what the theme and the window icon want.
  rsvg-convert --width "$size" --height "$size" --format png "$svg" -o "$dir/org.tesmira.Tesmira.png"
done
