#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the release and the sanitizer flavours and runs
# every test in both, then builds the ThreadSanitizer flavour and runs the tests whose code starts threads,
# and last builds the fuzz targets (clang, libFuzzer) and fuzzes each from its seeds for 5 seconds, so that
# none stops building and every seed still runs clean.
#   scripts/test.sh [ctest arguments...]   e.g. scripts/test.sh -L kortabase
# With ctest arguments the ThreadSanitizer and fuzz runs are left out unless VARNOLUX_TSAN=1 or
# VARNOLUX_FUZZ_RUN=1 (the fuzz run then takes the fuzz targets the arguments select). At its end it names
# every skipped test of each flavour, and whatever failed, each failed test with the lines of its output
# that say what failed.
# The sanitizer flavour treats every warning as an error and compiles every header and every test source on
# its own. Each flavour builds what its tests run (target all_tests; the release flavour the benchmarks as
# well), with line tables only in the sanitizer flavours and no debug information in the release flavour
# (VARNOLUX_DEBUG_INFO=full keeps what scripts/build.sh gives); the other flavours compile each test
# program's sources in batches (VARNOLUX_UNITY_TESTS=ON or OFF sets it for every flavour). Compiler output
# goes through ccache where it is installed, into its cache in the user's home (~/.cache/ccache unless
# CCACHE_DIR says otherwise).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
started=$SECONDS

"$root/scripts/install-deps.sh" || exit 1

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# intercept_tls_get_addr=0: the sanitizer runtimes of GCC up to 13 and clang up to 16 take a thread-local
# block of a library loaded at run time that happens to start 16 bytes into a page for one of glibc 2.19's
# and read its range from the 16 bytes before it; LeakSanitizer's check at exit then crashes reading that
# range ("Tracer caught signal 11"), after the test itself has passed. The line's components are loaded at
# run time and keep thread-local data in blocks from malloc, so now and then a test process hits it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The sanitizer flavour compiles every test source on its own, as it does every header, so that a source that
# does not include what it uses fails there; the other flavours compile them in batches.
unity_override=${VARNOLUX_UNITY_TESTS:-}
# No session bus for the programs the tests start (the operator program under Xvfb among them): D-Bus
# would otherwise fork them to start one, and a sanitized child forked mid-allocation can hang.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=$root/build/no-session-bus}

# The areas whose code starts threads: the ThreadSanitizer flavour builds and runs only their tests.
tsan_areas=(qvtlink tavril document e2e)
tsan_labels="^($(IFS='|'; echo "${tsan_areas[*]}"))\$"
tsan_targets=("${tsan_areas[@]/#/tests_}")

status=0
failed=() # what failed, for the summary
elapsed() { printf '%d:%02d' $(( (SECONDS - started) / 60 )) $(( (SECONDS - started) % 60 )); }
echo "== format ($(elapsed))"
"$root/scripts/check-format.sh" || { status=1; failed+=("the formatting"); }

run() { # flavour, debug information, test sources in batches (ON/OFF), [build targets... --], ctest arguments...
  local flavour=$1 debug_info=${VARNOLUX_DEBUG_INFO:-$2} unity=${unity_override:-$3} targets=()
  shift 3
  if [[ " $* " == *" -- "* ]]; then
    while [ "$1" != -- ]; do targets+=("$1"); shift; done
    shift
  fi
  echo "== build $flavour ${targets[*]} ($(elapsed))"
  if ! VARNOLUX_DEBUG_INFO=$debug_info VARNOLUX_UNITY_TESTS=$unity "$root/scripts/build.sh" "$flavour" "${targets[@]}"; then
    echo "== build $flavour FAILED"
    failed+=("the $flavour build")
    status=1
    return
  fi
  echo "== test $flavour ($(elapsed))"
  local out="$root/build/$flavour/ctest-output.txt"
  ctest --test-dir "$root/build/$flavour" -j "$jobs" --output-on-failure --no-tests=error "$@" 2>&1 | tee "$out"
  local tested=${PIPESTATUS[0]} before=${#failed[@]}
  note_skipped "$flavour" "$out" "$root/build/$flavour/Testing/Temporary/LastTest.log"
  note_failed "$flavour" "$out"
  if [ "$tested" -ne 0 ]; then
    status=1
    [ ${#failed[@]} -gt "$before" ] || failed+=("ctest in the $flavour flavour (status $tested, no test named)")
  fi
}

# Every failed test by name, with the lines of its output that say what failed, for the summary: a log
# that keeps only its end still shows them.
note_failed() { # flavour, ctest's output
  local line
  while IFS= read -r line; do
    failed+=("$line")
  done < <(awk -v flavour="$1" '
    /^[[:space:]]*[0-9]+\/[0-9]+ Test +#[0-9]+: / || /^[[:space:]]*Start +[0-9]+: / {
      test = ""
      if ($0 ~ /\*\*\*(Failed|Timeout|Exception)/ || $0 ~ /(Subprocess aborted|Child aborted|SEGFAULT)/) {
        test = $0
        sub(/^[^:]*: /, "", test)
        sub(/ \.+.*$/, "", test)
        print test " (" flavour ")"
        shown = 0
      }
      next
    }
    test != "" && shown < 12 && /Failure|FAIL!|Expected|Which is|[Ee]rror|[Tt]imeout|Sanitizer/ {
      print "    " substr($0, 1, 200)
      ++shown
    }' "$2")
}

# Every skipped test by name, for the summary: a run that skipped tests (a fault test that could not make
# its fault, say) must not pass for the whole suite. ctest lists the tests it marked skipped; the test
# functions that QtTest skipped inside a program that passed are read from the tests' output.
skipped=()
note_skipped() { # flavour, ctest's output, ctest's log of the tests' output
  local name
  while IFS= read -r name; do
    skipped+=("$name ($1)")
  done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$2"
           [ -f "$3" ] && sed -n 's/^SKIP   : \([^(]*([^)]*)\).*/\1/p' "$3" | sort -u)
}

# The release flavour also builds the installed programs that no test runs, and the benchmarks (built, not
# run: a benchmark that no longer compiles shows here).
run release none ON all_tests all_benchmarks varnolux-certpass kortabase-newdb -- "$@"
run asan lines OFF all_tests header_checks -- "$@"
if [ $# -eq 0 ]; then
  run tsan lines ON "${tsan_targets[@]}" -- -L "$tsan_labels"
elif [ "${VARNOLUX_TSAN:-0}" = 1 ]; then
  run tsan lines ON all_tests -- "$@"
fi
# The fuzz flavour's tests are its targets' short runs; a crash leaves its input in build/fuzz/artifacts.
if [ $# -eq 0 ] || [ "${VARNOLUX_FUZZ_RUN:-0}" = 1 ]; then
  run fuzz lines ON all_fuzz -- -R '^fuzz\.' "$@"
fi

if [ ${#skipped[@]} -eq 0 ]; then
  echo "== 0 skipped"
else
  echo "== ${#skipped[@]} skipped: $(printf '%s, ' "${skipped[@]}" | sed 's/, $//')"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed:"
  printf '%s\n' "${failed[@]}"
fi
verdict=$([ $status -eq 0 ] && echo passed || echo FAILED)
[ ${#skipped[@]} -eq 0 ] || verdict="$verdict, ${#skipped[@]} skipped"
echo "== $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s, $verdict"
exit $status
