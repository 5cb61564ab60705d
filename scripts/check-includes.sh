#!/usr/bin/env bash
# Keeps the front ends on their side of the use cases: a source of ui/, cli/ or agent/
# may include usecase/, records/, base/, reader/ and its own folder, never the
# core's internals (store/, cardlist/, transfer/, fleet/, Logic/). Lists each
# such include as FILE:LINE and exits 1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
internals='store|cardlist|transfer|fleet|Logic'
bad=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($internals)/" ui cli agent \
        --include='*.h' --include='*.cpp' || true)
if [ -n "$bad" ]; then
  echo "The front ends include the core's internals; go through usecase/ or records/ instead:" >&2
  sed -E 's/^([^:]*:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*/  \1  /' <<<"$bad" >&2
  exit 1
fi
echo "Includes: ui/, cli/ and agent/ reach the core through usecase/ and records/ only."
