#!/usr/bin/env bash
# A generated header must be exactly what its generator writes, formatted as the tree keeps it:
# a hand edit, or a generator changed without writing the header again, fails here.
# Usage: generated_header.sh SOURCE_DIR GENERATOR HEADER (both paths from SOURCE_DIR)
set -euo pipefail
cd "$1"
generator=$2 header=$3
command -v clang-format >/dev/null || { echo "SKIP: clang-format is missing"; exit 77; }
written=$(mktemp)
trap 'rm -f "$written"' EXIT
PYTHONDONTWRITEBYTECODE=1 python3 "$generator" | clang-format --style=file --assume-filename="$header" >"$written"
if ! diff -u "$header" "$written"; then
  echo "FAIL: $header is not what $generator writes; remake it:"
  echo "  python3 $generator > $header && clang-format -i $header"
  exit 1
fi
echo "$header is what $generator writes"
