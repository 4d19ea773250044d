#!/usr/bin/env bash
# Installs what is missing, builds the release flavour and runs the main job on its embedded default:
# an SQLite database file and the simulated line (qvt-sim and plc-sim on loopback).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release

build="$root/build/release"
program="$build/src/application/ui/varnolux"
if [ -x "$program" ]; then
  exec "$program" "$@"
fi

echo "The operator program is not built yet. Built so far:"
find "$build" -maxdepth 4 -type f \( -name '*.so' -o -name '*.a' -o -perm -u+x \) \
  -not -path '*/CMakeFiles/*' -not -name '*_test' -not -name '*.cmake' -printf '  %P\n' | sort
