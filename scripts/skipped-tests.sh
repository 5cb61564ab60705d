#!/usr/bin/env bash
# Prints every test that was skipped, with its reason, and how many there were:
# the cases of the test executables' result files (DIR/*.xml, gtest XML) and
# whole tests that ctest itself reports as skipped (in its output LOG).
#   skipped-tests.sh DIR [LOG]
set -uo pipefail
dir=$1
log=${2:-}
lines=$(
  for f in "$dir"/*.xml; do
    [ -e "$f" ] || continue
    # gtest writes <testcase name=".." ... classname=".."> and, for a skipped
    # case, <skipped message="FILE:LINE&#x0A;REASON" />.
    awk -v test="$(basename "$f" .xml)" '
      /<testcase / {
        match($0, / name="[^"]*"/); name = substr($0, RSTART + 7, RLENGTH - 8)
        match($0, / classname="[^"]*"/); suite = substr($0, RSTART + 12, RLENGTH - 13)
      }
      /<skipped message="/ {
        match($0, /<skipped message="[^"]*"/); why = substr($0, RSTART + 18, RLENGTH - 19)
        sub(/^[^&]*&#x0A;/, "", why); gsub(/&#x0A;/, " ", why)
        gsub(/&quot;/, "\"", why); gsub(/&apos;/, "'\''", why)
        gsub(/&lt;/, "<", why); gsub(/&gt;/, ">", why); gsub(/&amp;/, "\\&", why)
        printf "  %s: %s.%s: %s\n", test, suite, name, why
      }' "$f"
  done
  if [ -n "$log" ] && [ -f "$log" ]; then
    # ctest: "  3/40 Test  #7: test_logic_real_lan ...***Skipped   0.05 sec"
    sed -n 's|^.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*$|  \1: the whole test (its reason: Testing/Temporary/LastTest.log)|p' "$log"
  fi
)
count=0
[ -n "$lines" ] && count=$(printf '%s\n' "$lines" | wc -l)
echo "Skipped: $count"
[ -n "$lines" ] && printf '%s\n' "$lines"
exit 0
