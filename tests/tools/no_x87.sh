#!/usr/bin/env bash
# no_x87.sh OBJDUMP PROGRAM...
# Checks that each program holds no x87 instruction: a build on the software unit must compute
# only in integers, so that it gives the same bits on a machine without the unit. Every x87
# mnemonic begins with "f" and no other x86-64 one does, bar the fences and the FS/GS accesses.
set -euo pipefail
objdump=$1
shift
status=0
for program in "$@"; do
  found=$("$objdump" -d --no-show-raw-insn "$program" |
    grep -E '^\s+[0-9a-f]+:\s+f[a-z0-9]*(\s|$)' | grep -vE ':\s+(fxsave|fxrstor|fs|fence)' || true)
  if [ -n "$found" ]; then
    echo "$program holds x87 instructions:"
    echo "$found" | head -20
    status=1
  else
    echo "$program: no x87 instruction"
  fi
done
exit $status
