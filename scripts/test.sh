#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private
# network namespace that holds only loopback.
#   --asan   in build-asan/, built with the address and undefined-behaviour
#            sanitizers, leak detection on
#   --tsan   in build-tsan/, built with the thread sanitizer
# Further arguments go to ctest (e.g. -R PATTERN). Without any, the fuzz
# targets run for 20 s each afterwards (scripts/fuzz.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  --asan)
    shift
    export KV_SANITIZE=address KV_BUILD_DIR=${KV_BUILD_DIR:-$here/build-asan}
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
    export LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  --tsan)
    shift
    export KV_SANITIZE=thread KV_BUILD_DIR=${KV_BUILD_DIR:-$here/build-tsan}
    export TSAN_OPTIONS=suppressions=$here/scripts/tsan.supp:second_deadlock_stack=1:halt_on_error=0:exitcode=66
    ;;
esac
build=${KV_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
status=0
# A change that .clang-format would lay out otherwise fails the run (after the tests).
"$here/scripts/check-format.sh" || status=1
# So does an include of the core's internals from ui/ or cli/ (they go through usecase/).
"$here/scripts/check-includes.sh" || status=1
# And a text of the window or the command line that the .ts files lack, or one
# left untranslated there.
"$here/scripts/check-translations.sh" || status=1
cd "$build"
# Every test executable isolates itself in a namespace of its own (tests/CMakeLists.txt)
# and leaves its results in test-results/, read below for the cases it skipped.
rm -rf test-results
set +e
# A sanitized build runs several times slower: three times the time (the
# tests with a limit of their own scale it the same way, kv_timeout).
timeout=300
[ -z "${KV_SANITIZE:-}" ] || timeout=900
ctest --output-on-failure --timeout "$timeout" -j2 "$@" 2>&1 | tee test-results.log
ctest_status=${PIPESTATUS[0]}
set -e
[ "$ctest_status" -eq 0 ] || status=$ctest_status
# The whole suite also gives each fuzz target a short run, so a new crash fails it.
if [ -z "${KV_SANITIZE:-}" ] && [ "$#" -eq 0 ]; then
  "$here/scripts/fuzz.sh" 20 || status=1
fi
# Last, so it is seen: the tests that did not run, each with its reason.
"$here/scripts/skipped-tests.sh" "$build/test-results" "$build/test-results.log"
exit "$status"
