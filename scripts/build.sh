#!/usr/bin/env bash
# Configures and builds one flavour of the project with Ninja.
#   scripts/build.sh [release|asan|tsan|fuzz] [target...]   (default: release, every target)
# Naming targets builds only those, e.g. `scripts/build.sh tsan tests_qvtlink` for one area's tests.
# The build goes to build/<flavour>. The flavour's CMake settings are kept in build/<flavour>/flavour.args;
# when they differ from the ones below (or the build folder is new), CMake configures again.
# VARNOLUX_DEBUG_INFO=lines|none in the environment builds with less debug information (CI does).
# VARNOLUX_UNITY_TESTS=ON compiles each test program's sources in batches, a few files per translation
# unit (CI does): file-local names of one program's test files must then differ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
shift $(( $# > 0 ? 1 : 0 ))
dir="$root/build/$flavour"

case "$flavour" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=Debug -DVARNOLUX_SANITIZE=ON -DVARNOLUX_STRICT=ON -DVARNOLUX_BENCH=OFF) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOLUX_TSAN=ON -DVARNOLUX_BENCH=OFF) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=Debug -DVARNOLUX_FUZZ=ON -DVARNOLUX_BENCH=OFF
                 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "usage: $0 [release|asan|tsan|fuzz]" >&2; exit 2 ;;
esac

if [ -n "${VARNOLUX_DEBUG_INFO:-}" ]; then
  args+=(-DVARNOLUX_DEBUG_INFO="$VARNOLUX_DEBUG_INFO")
fi
if [ -n "${VARNOLUX_UNITY_TESTS:-}" ]; then
  args+=(-DVARNOLUX_UNITY_TESTS="$VARNOLUX_UNITY_TESTS")
fi

# Compiler output goes through ccache where it is installed. Paths inside the clone are hashed relative to
# it, so a clone in another folder finds the same entries.
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

stamp="$dir/flavour.args"
wanted=$(printf '%s\n' "${args[@]}")
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  # Options dropped from the list go back to their defaults.
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
  printf '%s\n' "$wanted" > "$stamp"
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" "${targets[@]}" -- -k 0
