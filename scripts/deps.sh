#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tesmira need.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

build_pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev libfmt-dev libfast-float-dev
  fonts-dejavu-core fonts-liberation fonts-liberation2 fontconfig)
test_pkgs=(xvfb xauth xdotool x11-utils x11-apps imagemagick locales libc-l10n
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi dbus dbus-x11 clang-format strace util-linux
  desktop-file-utils appstream file man-db)

want=("${build_pkgs[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Locales the tests switch between; generated once.
if [ "${1:-}" = "--test" ]; then
  need_gen=0
  for l in cs_CZ.UTF-8 de_DE.UTF-8; do
    norm=$(echo "$l" | sed 's/UTF-8/utf8/')
    locale -a 2>/dev/null | grep -qx "$norm" || need_gen=1
  done
  if [ $need_gen -eq 1 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    for l in "cs_CZ.UTF-8 UTF-8" "de_DE.UTF-8 UTF-8"; do
      grep -qx "$l" /etc/locale.gen 2>/dev/null || echo "$l" | $sudo tee -a /etc/locale.gen >/dev/null
    done
    $sudo locale-gen >/dev/null
  fi
fi
