#!/usr/bin/env bash
# Installs what is missing, builds what the demo line runs (target demo_line of the release flavour) and
# runs the demo line: the two simulators and the operator program `varnolux` on the demo document,
# connected and processing (scripts/demo-line.sh).
#   scripts/run.sh [--scans N] [--demo DIR] [--out DIR]
# Without a display it runs under a virtual one (Xvfb), processes N vehicles (default 10), saves pictures
# of the views, writes the shift report and prints where everything is. A second run reuses the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
# Only what the demo line runs, without debug information: the build CI's tests make of the same flavour,
# so either one reuses the other's objects.
VARNOLUX_DEBUG_INFO=${VARNOLUX_DEBUG_INFO:-none} "$root/scripts/build.sh" release demo_line
exec "$root/scripts/demo-line.sh" "$root/build/release" "$@"
