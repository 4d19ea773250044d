#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent; run as root.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  ccache mold  # compiler cache and a fast linker: the builds take far less time with both
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev qt6-webengine-dev qt6-pdf-dev libgl-dev libegl-dev libglu1-mesa-dev libgl1-mesa-dri xvfb xauth
  qt6-svg-dev libqt6sql6-sqlite libx11-dev
  libocct-data-exchange-dev libocct-modeling-algorithms-dev libocct-modeling-data-dev
  libocct-foundation-dev
  libsqlite3-dev sqlite3
  libnewmat10-dev
  libsodium-dev
  libembree-dev libeigen3-dev
  clang-14 libfuzzer-14-dev clang-format-14
  chromium gnuplot-nox
  locales  # locale sources: the tests make a comma-decimal locale with localedef
  openbox  # a window manager on the tests' display: where the program's windows go, frames included

)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node.js runs the browser checks: Debian 12's own (18) will do; their driver is pinned to a version for it.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  echo "install-deps: installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser checks' driver (playwright-core), pinned by tests/browser/package-lock.json.
browser="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
pinned() { node -p "require('$1').packages['node_modules/$2'].version" 2>/dev/null || true; }
installed() { node -p "require('$1/node_modules/$2/package.json').version" 2>/dev/null || true; }
if [ -f "$browser/package-lock.json" ] &&
   [ "$(installed "$browser" playwright-core)" != "$(pinned "$browser/package-lock.json" playwright-core)" ]; then
  echo "install-deps: npm ci in tests/browser"
  (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

# three.js for the VRML view, pinned by its package-lock.json and built into the program's resources.
vrmlweb="$(cd "$(dirname "$0")/.." && pwd)/src/application/ui/vrml/web"
if [ -f "$vrmlweb/package-lock.json" ] && [ ! -f "$vrmlweb/node_modules/three/build/three.module.js" ]; then
  echo "install-deps: npm ci in src/application/ui/vrml/web"
  (cd "$vrmlweb" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
