#!/usr/bin/env bash
# Installs what is missing, builds the release flavour and runs the demo line: the two simulators and the
# operator program `varnolux` on the demo document, connected and processing (scripts/demo-line.sh).
#   scripts/run.sh [--scans N] [--demo DIR] [--out DIR]
# Without a display it runs under a virtual one (Xvfb), processes N vehicles (default 10), saves pictures
# of the views, writes the shift report and prints where everything is. A second run reuses the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
exec "$root/scripts/demo-line.sh" "$root/build/release" "$@"
