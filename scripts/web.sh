#!/usr/bin/env bash
# The web page: installs what it needs, builds the site (build/web/site, and the zip
# build/web/tesmira-web.zip for schools) and serves it on http://127.0.0.1:8000/.
#   bash scripts/web.sh           build and serve
#   bash scripts/web.sh --build   build only
#   bash scripts/web.sh --test    build, and run the page's browser tests and the node driver's
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-serve}"
if [ "$mode" = "--test" ]; then
  bash scripts/deps.sh --test --web
else
  bash scripts/deps.sh --web
fi
# Debian's emscripten runs its tools under node and finds its modules only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j4

case "$mode" in
  --build)
    echo "built: build/web/site and build/web/tesmira-web.zip" ;;
  --test)
    # The reference: the native driver on the same unit as the page.
    cmake --preset soft >/dev/null
    cmake --build --preset soft -j4 --target tesmira-calc tesmira_catalogs
    # axe-core for the accessibility checks and puppeteer-core to drive Firefox, kept beside
    # the builds, never in the site; npm is asked only for what is not there yet. Puppeteer
    # drives the system's firefox-esr: it downloads no browser of its own.
    npm_wanted=()
    [ -e build/npm/node_modules/axe-core/axe.min.js ] || npm_wanted+=(axe-core@4)
    [ -e build/npm/node_modules/puppeteer-core/package.json ] || npm_wanted+=(puppeteer-core@24)
    if [ ${#npm_wanted[@]} -gt 0 ]; then
      mkdir -p build/npm
      (cd build/npm && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --silent "${npm_wanted[@]}") ||
        echo "npm could not install ${npm_wanted[*]}: the tests that need them are skipped" >&2
    fi
    cmake --preset dev >/dev/null
    ctest --preset dev -L web ;;
  *)
    echo "Tesmira is served on http://127.0.0.1:8000/ (Ctrl+C stops it)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build/web/site ;;
esac
