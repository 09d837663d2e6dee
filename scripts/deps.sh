#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tesmira need.
# Quick when everything is already there: apt is only called for what is missing.
#   bash scripts/deps.sh [--test] [--web] [--arm64] [--arm64-window]
# --test adds what the tests need; --web what the web page's build and browser tests need; --arm64 what cross-building for 64-bit ARM and running its
# tests under qemu needs (the arm64 architecture is added to dpkg for the ARM libraries);
# --arm64-window that and the ARM Qt libraries, to cross-build the window and its package too.
set -euo pipefail

build_pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev libfmt-dev libfast-float-dev
  fonts-dejavu-core fonts-liberation fonts-liberation2 fontconfig libxcb1-dev gettext)
test_pkgs=(xvfb xauth xdotool x11-utils x11-apps imagemagick locales libc-l10n
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi dbus dbus-x11 clang-format strace util-linux
  desktop-file-utils appstream file man-db clang-14 libclang-rt-14-dev libxdamage1
  lintian weston qt6-wayland libmpfr-dev)
# The web page: the compiler to WebAssembly, and the three engines with their drivers for the
# page's tests: Chromium, Firefox ESR (driven by puppeteer-core from npm, see scripts/web.sh) and
# WebKit (WebKitWebDriver with MiniBrowser, under Xvfb from the test packages).
web_pkgs=(emscripten chromium chromium-driver python3-selenium fonttools zip
  firefox-esr webkit2gtk-driver xvfb)
# node and npm from Debian unless the machine already has them (from elsewhere, which would
# conflict with Debian's).
command -v node >/dev/null || web_pkgs+=(nodejs)
command -v npm >/dev/null || web_pkgs+=(npm)

# The cross compiler and qemu, and the ARM builds of the libraries the core's tests link.
arm64_pkgs=(g++-aarch64-linux-gnu qemu-user libgtest-dev:arm64 libgmock-dev:arm64 libmpfr-dev:arm64)
# The ARM Qt and xcb the window links; moc and rcc stay the x86-64 ones of qt6-base-dev-tools.
# Multiarch wants a library installed for both architectures at the same version, so installing
# these upgrades the x86-64 packages that are older than Debian 12's current point release (66
# where it was first tried: util-linux, systemd, libssl3, zlib1g, mesa, glib, ...); hence an
# option of its own, which a developer's machine takes only when asked, and CI takes.
arm64_window_pkgs=(qt6-base-dev:arm64 libxcb1-dev:arm64)

with_tests=0
with_web=0
with_arm64=0
with_arm64_window=0
for arg in "$@"; do
  case "$arg" in
    --test) with_tests=1 ;;
    --web) with_web=1 ;;
    --arm64) with_arm64=1 ;;
    --arm64-window) with_arm64=1 with_arm64_window=1 ;;
    *) echo "usage: bash scripts/deps.sh [--test] [--web] [--arm64] [--arm64-window]" >&2; exit 2 ;;
  esac
done
# apt-get waits up to ten minutes for another apt or dpkg to finish instead of failing at once.
apt_wait=(-o DPkg::Lock::Timeout=600)
# Root installs by itself; anyone else through sudo.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

want=("${build_pkgs[@]}")
[ $with_tests -eq 1 ] && want+=("${test_pkgs[@]}")
[ $with_web -eq 1 ] && want+=("${web_pkgs[@]}")
[ $with_arm64 -eq 1 ] && want+=("${arm64_pkgs[@]}")
[ $with_arm64_window -eq 1 ] && want+=("${arm64_window_pkgs[@]}")

# The ARM packages need the architecture; apt must then read its lists again.
if [ $with_arm64 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  $sudo apt-get "${apt_wait[@]}" update -q
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get "${apt_wait[@]}" update -q
  $sudo apt-get "${apt_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# Locales the tests switch between, each as its line in /etc/locale.gen and the name that
# locale -a lists it by; generated once.
if [ $with_tests -eq 1 ]; then
  test_locales=("cs_CZ.UTF-8 UTF-8:cs_CZ.utf8" "de_DE.UTF-8 UTF-8:de_DE.utf8"
    "cs_CZ ISO-8859-2:cs_CZ.iso88592")
  need_gen=0
  for l in "${test_locales[@]}"; do
    locale -a 2>/dev/null | grep -qx "${l#*:}" || need_gen=1
  done
  if [ $need_gen -eq 1 ]; then
    for l in "${test_locales[@]}"; do
      grep -qx "${l%%:*}" /etc/locale.gen 2>/dev/null || echo "${l%%:*}" | $sudo tee -a /etc/locale.gen >/dev/null
    done
    $sudo locale-gen >/dev/null
  fi
fi
