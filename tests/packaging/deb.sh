#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it: the files of an install under
# /usr, dependencies found by shlibdeps, the menu entry starting the launcher that picks the
# texts, and a packaged (stripped) program that still runs. The package is left in WORK_DIR for
# the checks that install it or run lintian on it.
# Usage: deb.sh BUILD_DIR WORK_DIR SOURCE_TEXTS_DIR HAVE_PROGRAMS(0|1)
# A cross build names the package's architecture in TESMIRA_DEB_ARCH (else this machine's) and
# the command that runs its programs in TESMIRA_EMULATOR (words separated by ";").
set -euo pipefail
build=$1 work=$2 texts_src=$3 have_programs=$4
arch=${TESMIRA_DEB_ARCH:-$(dpkg --print-architecture)}
IFS=';' read -ra emulator <<<"${TESMIRA_EMULATOR:-}"
if [ "$have_programs" != 1 ]; then
  echo "SKIP: the package is built only with both programs and without sanitizers"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/expected-files.sh"

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
debs=("$work"/*.deb)
[ ${#debs[@]} = 1 ] && [ -e "${debs[0]}" ] || { echo "FAIL: want one .deb, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents.txt"
while read -r f; do
  grep -qx "usr/$f" "$work/contents.txt" || fail "not in the package: /usr/$f"
done < <(tesmira_expected_files)
for lang in "" /en; do
  for f in "$texts_src$lang"/*.txt; do
    [ -e "$f" ] || continue
    grep -qx "usr/share/tesmira/texts$lang/${f##*/}" "$work/contents.txt" ||
      fail "text not in the package: ${lang#/}${lang:+/}${f##*/}"
  done
done

[ "$(dpkg-deb -f "$deb" Package)" = tesmira ] || fail "package name is not tesmira"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
  fail "architecture is $(dpkg-deb -f "$deb" Architecture), not $arch"
depends=$(dpkg-deb -f "$deb" Depends)
# The libraries come from shlibdeps; the font is named by hand.
for lib in libc6 libstdc++6 libqt6widgets6 fonts-liberation2; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends does not name $lib: $depends"
done
grep -q '\bqt6-wayland\b' <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "qt6-wayland is not recommended"
# No address that nobody owns: no home page until the project has one.
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "the package names a home page"

dpkg-deb -x "$deb" "$work/root"
desktop="$work/root/usr/share/applications/org.tesmira.Tesmira.desktop"
desktop-file-validate "$desktop" || fail "packaged desktop entry does not validate"
grep -qx 'Path=/usr/share/tesmira/texts' "$desktop" ||
  fail "packaged desktop entry does not start in /usr/share/tesmira/texts: $(grep ^Path= "$desktop")"
grep -qx 'Exec=/usr/libexec/tesmira/tesmira-menu' "$desktop" ||
  fail "packaged desktop entry does not start the launcher: $(grep ^Exec= "$desktop")"
# The programs are built for the machine the package names, as file(1) words it.
case $arch in
amd64) machine=x86-64 ;;
arm64) machine="ARM aarch64" ;;
*) machine="" ;;
esac
for program in tesmira tesmira-calc; do
  kind=$(file -b "$work/root/usr/bin/$program")
  if [ -z "$machine" ]; then
    fail "no machine known for the architecture $arch"
  elif [[ $kind != *"ELF 64-bit"*", $machine,"* ]]; then
    fail "packaged $program is not a program for $machine: $kind"
  fi
done
[ "$("${emulator[@]}" "$work/root/usr/bin/tesmira-calc" + 1 2)" = 3 ] ||
  fail "packaged tesmira-calc does not compute 1 + 2"

[ $failed = 0 ] && echo "$(basename "$deb") holds every file; Depends: $depends"
exit $failed
