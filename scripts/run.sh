#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program from its program
# directory build/Kestrovane/.
#   run.sh [ARG...]         a demo site: the program and a few simulated door
#                           phones in a private network namespace that holds
#                           only loopback; the simulators end with the program
#   run.sh --real [ARG...]  the program alone on this PC's real network, for the
#                           door phones of a real site
# Any other arguments go to the program (kestrovane --help lists them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
if [ "${1:-}" = "--real" ]; then
  shift
  echo "Starting Kestrovane on the real network: it will invite and talk to the door phones of this PC's LAN."
  exec "$build/Kestrovane/kestrovane" "$@"
fi
exec "$here/scripts/netns-run" unshare --pid --fork --kill-child -- \
  "$here/scripts/demo-site.sh" "$build" "$@"
