#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer flavours, and runs every test in both.
#   scripts/test.sh [ctest arguments...]   e.g. scripts/test.sh -L kortabase
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh" || exit 1

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

status=0
for flavour in release asan; do
  echo "== build $flavour"
  if ! "$root/scripts/build.sh" "$flavour"; then
    echo "== build $flavour FAILED"
    status=1
    continue
  fi
  echo "== test $flavour"
  if ! ctest --test-dir "$root/build/$flavour" -j "$jobs" --output-on-failure --no-tests=error "$@"; then
    status=1
  fi
done
exit $status
