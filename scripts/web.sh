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
    # axe-core for the accessibility checks, kept beside the builds, never in the site.
    if [ ! -e build/npm/node_modules/axe-core/axe.min.js ]; then
      mkdir -p build/npm
      (cd build/npm && npm install --no-audit --no-fund --silent axe-core@4)
    fi
    cmake --preset dev >/dev/null
    ctest --preset dev -L web ;;
  *)
    echo "Tesmira is served on http://127.0.0.1:8000/ (Ctrl+C stops it)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build/web/site ;;
esac
