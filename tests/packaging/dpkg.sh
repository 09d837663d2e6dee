#!/usr/bin/env bash
# Installs the package that deb.sh built into this machine with apt-get, starts tesmira from its
# menu entry under Xvfb in an English and in a Czech session, and removes the package again:
# afterwards nothing that dpkg -L listed is left that was not there before. Needs root, as in CI.
# apt-get waits for the dpkg lock where dpkg itself fails at once while another apt runs.
# A tesmira package that an interrupted earlier run left installed is removed first.
# Usage: dpkg.sh DEB_WORK_DIR HAVE_PROGRAMS(0|1)
set -euo pipefail
work=$1 have_programs=$2
if [ "$have_programs" != 1 ]; then
  echo "SKIP: the package is built only with both programs and without sanitizers"
  exit 77
fi
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: installing a package into the machine needs root"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/expected-files.sh"
debs=("$work"/*.deb)
[ ${#debs[@]} = 1 ] && [ -e "${debs[0]}" ] || { echo "FAIL: want one .deb in $work"; exit 1; }
deb=${debs[0]}
texts=/usr/share/tesmira/texts

apt=(apt-get -y -q -o DPkg::Lock::Timeout=600)
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${Status}' tesmira 2>/dev/null | grep -q ' installed$'; }
if installed; then
  echo "tesmira $(dpkg-query -W -f='${Version}' tesmira) is installed already; removing it first"
  "${apt[@]}" remove tesmira >"$work/dpkg-r-before.log" 2>&1 || { cat "$work/dpkg-r-before.log"; exit 1; }
fi

# Which of the package's paths exist before it is installed: directories that others share.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\.||; s|/$||' | grep . >"$work/paths.txt"
while read -r p; do [ ! -e "$p" ] || echo "$p"; done <"$work/paths.txt" >"$work/before.txt"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
remove() {
  installed || return 0
  "${apt[@]}" remove tesmira >"$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log"; fail "apt-get remove failed"; }
}
trap remove EXIT

# A path, not a name, so apt-get installs this file (its dependencies are installed already).
"${apt[@]}" --no-install-recommends install "$(realpath "$deb")" >"$work/dpkg-i.log" 2>&1 ||
  { cat "$work/dpkg-i.log"; fail "apt-get install failed"; exit 1; }
dpkg -L tesmira >"$work/list.txt"
while read -r f; do
  grep -qx "/usr/$f" "$work/list.txt" || fail "dpkg -L does not list /usr/$f"
  [ -e "/usr/$f" ] || fail "not installed: /usr/$f"
done < <(tesmira_expected_files)

# The menu entry as a desktop starts it: English texts unless the session is Czech.
for session in "C.UTF-8 $texts/en" "cs_CZ.UTF-8 $texts"; do
  read -r lang dir <<<"$session"
  echo "--- LANG=$lang"
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" bash "$here/start.sh" /usr menu 1 "$dir" ||
    fail "the menu entry under LANG=$lang did not start in $dir"
done

remove
trap - EXIT
installed && fail "tesmira is still installed after apt-get remove"
while read -r p; do
  [ -e "$p" ] || [ -L "$p" ] || continue
  grep -qxF "$p" "$work/before.txt" || fail "left behind after apt-get remove: $p"
done <"$work/paths.txt"

[ $failed = 0 ] && echo "installed with apt-get, started from the menu entry, removed with apt-get remove"
exit $failed
