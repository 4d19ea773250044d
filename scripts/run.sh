#!/usr/bin/env bash
# Installs what is missing, builds the release flavour and starts the operator program `varnolux`.
# Without a display it runs under a virtual one (xvfb-run). Arguments go to the program, e.g.
#   scripts/run.sh --quit-after=5000     # opens, shows its window and closes it again after 5 s
# SIGTERM or SIGINT (Ctrl+C) close the main window as the operator's Exit does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release

program="$root/build/release/src/application/ui/varnolux"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
