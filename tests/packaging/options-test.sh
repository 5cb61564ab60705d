#!/usr/bin/env bash
# options-test.sh VERSION EXECUTABLE...: every executable answers --help with its
# usage on standard output, --version with its name and the version, and an
# option it does not know with the usage on standard error and status 2.
set -uo pipefail
version=$1
shift
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for exe in "$@"; do
  name=$(basename "$exe")
  #        arguments          status  stream  must hold
  while IFS='|' read -r args status stream expected; do
    timeout 20 "$exe" $args >"$out" 2>"$err"
    got=$?
    [ "$got" -eq "$status" ] || fail "$name $args: status $got, expected $status ($(head -c 300 "$err"))"
    text=$(cat "${!stream}")
    [[ "$text" == *"$expected"* ]] || fail "$name $args: $stream lacks \"$expected\": ${text:0:300}"
  done <<TABLE
--help|0|out|Usage: $name
-h|0|out|--version
--version|0|out|$name $version
--no-such-option|2|err|Usage: $name
TABLE
done
[ "$failures" -eq 0 ] && echo "$# executables: --help, --version and bad options answered"
exit $((failures > 0))
