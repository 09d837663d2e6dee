#!/bin/sh
# run_if_built.sh FILE... -- COMMAND...: runs COMMAND, or skips (77) when a FILE is missing.
while [ "$1" != "--" ]; do
  if [ ! -e "$1" ]; then
    echo "not there: $1 (bash scripts/web.sh --test builds or installs it)"
    exit 77
  fi
  shift
done
shift
exec "$@"
