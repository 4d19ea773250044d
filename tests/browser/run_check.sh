#!/bin/sh
# run_check.sh <page generator>: writes the pages into a fresh folder and checks them in Chromium.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "browser checks: playwright-core is missing; run scripts/install-deps.sh" >&2
  exit 1
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/varnolux-pages-XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$1" "$dir"
node "$here/check.mjs" "$dir"
