#!/usr/bin/env bash
# Runs one fuzz target of the fuzz build (scripts/build.sh fuzz) for a while, in one process.
#   scripts/fuzz.sh <target> [seconds] [extra libFuzzer options...]   (default: 300 seconds)
# New inputs go to build/fuzz/corpus/<target> (the seeds in fuzz/ are only read); a crash, leak,
# time-out or undefined behaviour leaves its input in build/fuzz/artifacts/<target>/, to replay with
#   build/fuzz/fuzz/<area>/<target> <file>
# and to add to the target's seeds once mended. A file fuzz/<area>/<target>.options holds libFuzzer options
# that the target always runs with (one a line). VARNOLUX_FUZZ_BUILD names another fuzz build folder (the
# fuzz flavour's tests, which run every target for a few seconds this way, pass their own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARNOLUX_FUZZ_BUILD:-$root/build/fuzz}
target=${1:?usage: $0 <target> [seconds] [libFuzzer options...]}
seconds=${2:-300}
shift $(($# < 2 ? $# : 2))

program=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
if [ -z "$program" ]; then
  echo "no fuzz target $target in $build (scripts/build.sh fuzz)" >&2
  exit 2
fi
seeds=$(cat "$build/fuzz-seeds/$target" 2>/dev/null || true)
area=$(basename "$(dirname "$program")")
options=$(cat "$root/fuzz/$area/$target.options" 2>/dev/null || true)
corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target/"
mkdir -p "$corpus" "$artifacts"

export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/fuzz/third-party.lsan.supp
exec "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
  -print_final_stats=1 -artifact_prefix="$artifacts" $options "$@" "$corpus" $seeds
