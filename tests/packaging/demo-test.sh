#!/usr/bin/env bash
# demo-test.sh SOURCE_DIR BUILD_DIR [CLI]: the README's run command starts the
# demo site; its devices give their cards to Update From Device with the
# credentials the demo put in place (run through the command line CLI beside
# the window); and however the running program is stopped (closed, or the whole
# command killed outright) no simulator stays behind.
set -euo pipefail
source_dir=$1
build=$2
cli=${3:-}
scratch=$(mktemp -d)
demo=""
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The live processes of a session, as "PID NAME" lines, from /proc (the kernel
# cuts NAME to 15 characters: kestrovane-devs).
session_members() {
  local stat rest
  for stat in /proc/[0-9]*/stat; do
    read -r rest 2>/dev/null <"$stat" || continue
    local pid=${rest%% *} comm=${rest#*(}
    comm=${comm%)*}
    rest=${rest##*) }
    read -r state _ _ session _ <<<"$rest"
    [ "$state" != Z ] && [ "$session" = "$1" ] && echo "$pid $comm"
  done
  return 0
}

# Whatever the outcome, the test leaves nothing running.
end_demo() {
  [ -z "$demo" ] || kill -KILL "$demo" $(session_members "$demo" | cut -d' ' -f1) 2>/dev/null || true
  rm -rf "$scratch"
}
trap end_demo EXIT

# Starts run.sh in a session of its own; waits until the program is up.
start_demo() {
  setsid "$source_dir/scripts/run.sh" >"$scratch/run.log" 2>&1 &
  demo=$!
  program=""
  for _ in $(seq 300); do
    program=$(session_members "$demo" | awk '$2 == "kestrovane" {print $1}')
    [ -n "$program" ] && break
    kill -0 "$demo" 2>/dev/null || { cat "$scratch/run.log"; fail "run.sh ended early"; }
    sleep 0.1
  done
  [ -n "$program" ] || { cat "$scratch/run.log"; fail "the program did not start"; }
  [[ "$(session_members "$demo")" == *" kestrovane-devs"* ]] || fail "no simulated devices"
  grep -q 'Digest authentication  user admin  password' "$scratch/run.log" ||
    { cat "$scratch/run.log"; fail "credentials not shown"; }
  sleep 1
  kill -0 "$program" 2>/dev/null || { cat "$scratch/run.log"; fail "the program did not stay up"; }
}

expect_all_gone() { # HOW
  for _ in $(seq 100); do
    [ -z "$(session_members "$demo")" ] && return 0
    sleep 0.1
  done
  fail "$1 left behind: $(session_members "$demo" | tr '\n' ' ')"
}

export KV_BUILD_DIR=$build KV_DEMO_DIR=$scratch/site
start_demo
if [ -n "$cli" ]; then
  # The demo runs in this test's network namespace, so its devices answer here.
  dir=$scratch/site/Kestrovane
  "$cli" --dir "$dir" -q devices add Basic 127.0.1.1 0C1105000001 20.1.2
  "$cli" --dir "$dir" -q devices add Digest 127.0.1.2 0C1105000002 20.1.2
  "$cli" --dir "$dir" -q devices add Open 127.0.1.3 0C1105000003 20.1.2
  "$cli" --dir "$dir" pull --all >"$scratch/pull.log" 2>&1 || { cat "$scratch/pull.log"; fail "pull"; }
  grep -q '3 done, 0 failed, 9 cards stored' "$scratch/pull.log" || { cat "$scratch/pull.log"; fail "pull"; }
fi
kill -TERM "$program"
wait "$demo" || true
expect_all_gone "closing the program"

start_demo
kill -KILL "$demo"
wait "$demo" || true
expect_all_gone "killing run.sh"
[ -f "$scratch/site/Kestrovane/DB/Kestrovane.db" ] || fail "the demo's program directory was not made"
echo "demo started twice; nothing left after closing the program or killing run.sh"
