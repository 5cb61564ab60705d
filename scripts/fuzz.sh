#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs each
# for SECONDS (default 20), two at a time, starting from the committed seeds
# in fuzz/corpus/NAME. What a run adds to a corpus stays in build-fuzz/corpus/;
# an input that crashes a target is kept in build-fuzz/crashes/ and fails the run.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${1:-20}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] ||
  targets=(fuzz-packet-stream fuzz-report fuzz-card-list fuzz-csv fuzz-csv-to-xml fuzz-ini
    fuzz-http-header)

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here/fuzz" -B "$build" -G Ninja
fi
cmake --build "$build" --target "${targets[@]}"

run_one() {
  local name=$1
  mkdir -p "$build/corpus/$name" "$build/crashes"
  # The parsers log through datagrams to loopback, so the run stays in a namespace of its own.
  if "$here/scripts/netns-run" "$build/$name" -max_total_time="$seconds" -timeout=10 \
       -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" \
       "$build/corpus/$name" "$here/fuzz/corpus/$name" >"$build/$name.log" 2>&1; then
    echo "$name: $(grep -E '^#[0-9]+.*(DONE|pulse)' "$build/$name.log" | tail -1)"
  else
    echo "$name: FAILED" >&2
    tail -60 "$build/$name.log" >&2
    return 1
  fi
}
export -f run_one
export here build seconds
printf '%s\n' "${targets[@]}" | xargs -P2 -I{} bash -c 'run_one {}'
