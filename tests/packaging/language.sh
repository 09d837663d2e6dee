#!/usr/bin/env bash
# Starts the installed menu launcher under each language setting of a table and checks which
# texts folder the program runs in: the Czech texts when the language read first is Czech, the
# English ones otherwise. The window opens offscreen, so no display is needed; the folder is
# read from the running process itself.
# Usage: language.sh PREFIX HAVE_PROGRAMS(0|1)
set -euo pipefail
prefix=$1 have_programs=$2
if [ "$have_programs" != 1 ]; then
  echo "SKIP: the window (target tesmira) is not part of this build"
  exit 77
fi
launcher=$(sed -n 's/^Exec=//p' "$prefix/share/applications/org.tesmira.Tesmira.desktop")
texts="$prefix/share/tesmira/texts"
program=$(readlink -f "$prefix/bin/tesmira")

# The folder the launcher starts the program in, given "NAME=VALUE ..." of the four variables.
folder_for() {
  local app dir=""
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG $1 QT_QPA_PLATFORM=offscreen \
    "$launcher" >/dev/null 2>&1 &
  app=$!
  # The launcher runs the program in its own process; wait for that exec.
  for _ in $(seq 100); do
    if [ "$(readlink "/proc/$app/exe" 2>/dev/null)" = "$program" ]; then
      dir=$(readlink "/proc/$app/cwd")
      break
    fi
    kill -0 "$app" 2>/dev/null || break
    sleep 0.05
  done
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  echo "${dir:-the program did not start}"
}

failed=0
# language settings | texts
while IFS='|' read -r setting want; do
  setting=$(xargs <<<"$setting") want=$(xargs <<<"$want")
  case $want in
  cs) want_dir=$texts ;;
  en) want_dir=$texts/en ;;
  esac
  got=$(folder_for "$setting")
  if [ "$got" = "$want_dir" ]; then
    echo "ok   ${setting:-(nothing set)} -> $want"
  else
    echo "FAIL ${setting:-(nothing set)}: started in $got, want $want_dir"
    failed=1
  fi
done <<'TABLE'
                                        | en
LANG=C.UTF-8                            | en
LANG=en_US.UTF-8                        | en
LANG=cs_CZ.UTF-8                        | cs
LANG=cs_CZ                              | cs
LANG=cs                                 | cs
LANG=cs_CZ.ISO-8859-2                   | cs
LANG=cs_CZ@euro                         | cs
LANG=csb_PL.UTF-8                       | en
LANG=de_DE.UTF-8                        | en
LC_MESSAGES=cs_CZ.UTF-8 LANG=en_US.UTF-8 | cs
LC_MESSAGES=en_US.UTF-8 LANG=cs_CZ.UTF-8 | en
LC_ALL=cs_CZ.UTF-8 LC_MESSAGES=en_GB.UTF-8 | cs
LC_ALL=C.UTF-8 LANG=cs_CZ.UTF-8         | en
LANGUAGE=cs:en LANG=en_US.UTF-8         | cs
LANGUAGE=en:cs LC_ALL=cs_CZ.UTF-8       | en
LANGUAGE=sk:cs LANG=cs_CZ.UTF-8         | en
LANGUAGE=:cs LANG=en_US.UTF-8           | cs
LANGUAGE= LANG=cs_CZ.UTF-8              | cs
TABLE
exit $failed
