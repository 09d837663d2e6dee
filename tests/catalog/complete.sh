#!/usr/bin/env bash
# complete.sh XGETTEXT MSGCMP MSGFMT PO WORKDIR XGETTEXT-ARGS... -- SOURCES...
# Extracts the marked messages from the sources and checks that the catalog PO translates every
# one of them (msgcmp counts untranslated and fuzzy entries as missing), with the same format
# conversions as the message id (msgfmt --check).
set -euo pipefail
xgettext=$1 msgcmp=$2 msgfmt=$3 po=$4 work=$5
shift 5
args=()
while [ "$1" != "--" ]; do args+=("$1"); shift; done
shift
mkdir -p "$work"
"$xgettext" "${args[@]}" --output="$work/messages.pot" "$@"
count=$(grep -c '^msgid "[^"]' "$work/messages.pot" || true)
if [ "$count" -eq 0 ]; then
  echo "no marked messages found in: $*" >&2
  exit 1
fi
"$msgcmp" "$po" "$work/messages.pot"
"$msgfmt" --check --output-file=/dev/null "$po"
echo "$po translates all $count marked messages"
