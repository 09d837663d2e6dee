#!/usr/bin/env bash
# Installs the build into a scratch prefix, as `cmake --install --prefix` does for a user, and
# checks what a user needs is there: programs, texts, menu entry, icons, metainfo, man pages.
# The menu entry must start the program through the installed launcher, and the Czech and the
# English texts must each include every explanation file that the operation table names.
# Usage: install.sh BUILD_DIR PREFIX SOURCE_TEXTS_DIR HAVE_PROGRAMS(0|1)
# A cross build names the command that runs its programs in TESMIRA_EMULATOR (words separated
# by ";").
set -euo pipefail
build=$1 prefix=$2 texts_src=$3 have_programs=$4
IFS=';' read -ra emulator <<<"${TESMIRA_EMULATOR:-}"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/expected-files.sh"
id=org.tesmira.Tesmira
texts="$prefix/share/tesmira/texts"

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
  cat "$prefix.log"
  exit 1
}

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

while read -r f; do
  case "$f" in
  bin/* | share/tesmira/texts/uvodTesmira.txt | share/tesmira/texts/en/uvodTesmira.txt)
    [ "$have_programs" = 1 ] || continue
    ;;
  esac
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done < <(tesmira_expected_files)
for lang in "" /en; do
  for f in "$texts_src$lang"/*.txt; do
    [ -e "$f" ] || continue
    [ -e "$texts$lang/${f##*/}" ] || fail "text not installed: ${lang#/}${lang:+/}${f##*/}"
  done
done

desktop="$prefix/share/applications/$id.desktop"
if [ -e "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "installed desktop entry does not validate"
  path=$(sed -n 's/^Path=//p' "$desktop")
  [ "$path" = "$texts" ] || fail "desktop entry has Path=$path, want $texts"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ "$exec_line" = "$prefix/libexec/tesmira/tesmira-menu" ] && [ -x "$exec_line" ] ||
    fail "desktop entry's Exec=$exec_line is not the installed launcher"
  grep -qx "exec '$prefix/bin/tesmira'" "$exec_line" ||
    fail "the launcher does not start $prefix/bin/tesmira"
fi

for page in tesmira tesmira-calc; do
  file="$prefix/share/man/man1/$page.1.gz"
  [ -e "$file" ] || continue
  # A long scratch prefix cannot be broken or adjusted to the width; that is not a fault of the
  # page, so only the other warnings count.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null |
    grep -v -e 'cannot adjust line' -e 'cannot break line') || true
  [ -z "$warnings" ] || fail "man page $page has warnings: $warnings"
done
[ ! -e "$prefix/share/man/man1/tesmira.1.gz" ] ||
  zcat "$prefix/share/man/man1/tesmira.1.gz" | grep -qF "$texts" ||
  fail "tesmira.1 does not name the installed texts folder $texts"

if [ "$have_programs" = 1 ]; then
  # The installed driver tells which file each of the nineteen rows explains itself with.
  answers=$(for row in $(seq 1 19); do
    printf '{"run": %d, "x": "1", "y": "1", "sep": "."}\n' "$row"
  done | "${emulator[@]}" "$prefix/bin/tesmira-calc" --batch)
  files=$(sed -n 's/.*"file" *: *"\([^"]*\)".*/\1/p' <<<"$answers")
  [ "$(wc -l <<<"$files")" = 19 ] || fail "tesmira-calc named no file for some rows: $answers"
  for f in $files; do
    for dir in "$texts" "$texts/en"; do
      [ -e "$dir/$f" ] || fail "explanation file $f of the operation table is not in $dir"
    done
  done
fi

[ $failed = 0 ] && echo "install into $prefix holds every file"
exit $failed
