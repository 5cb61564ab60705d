#!/usr/bin/env bash
# The demo site of run.sh: three simulated door phones with some cards each,
# then the program. run.sh starts it as the first process of a PID namespace of
# its own inside a private network namespace, so however it ends (the window
# closed, a signal, killed outright) the kernel ends the simulators with it.
#   demo-site.sh BUILD_DIR [PROGRAM_ARG...]
set -euo pipefail
build=$1
shift
site=$(mktemp -d "${TMPDIR:-/tmp}/kestrovane-demo.XXXXXX")
sim=""
program=""
cleanup() {
  for pid in $program $sim; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$site"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# card-list FILE "NAME CODE" ...: a device's card list, as a door phone serves it.
card_list() {
  local file=$1 id=0
  shift
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<KeyData>\n'
    for card in "$@"; do
      id=$((id + 1))
      printf '    <Key ID="%d" Name="%s" Code="%s" DoorNum="1" Mon="1" Tue="1" Wed="1" Thur="1" Fri="1" Sat="0" Sun="0" TimeStart="07:00" TimeEnd="19:00" />\n' \
        "$id" "${card% *}" "${card##* }"
    done
    printf '</KeyData>\n'
  } >"$file"
}
card_list "$site/basic.xml" "Anna Berg 0A1B2C3D" "Ben Cole 0A1B2C3E" "Caretaker 0A1B2C3F" "Post 0A1B2C40"
card_list "$site/digest.xml" "Dora Falk 1B2C3D4E" "Emil Gray 1B2C3D4F" "Cleaning 1B2C3D50"
card_list "$site/open.xml" "Garage 2C3D4E5F" "Delivery 2C3D4E60"

cat >"$site/devices" <<EOF
ip=127.0.1.1 mac=0C1105000001 firmware=20.1.2 type=3 auth=basic user=admin password=basic123 cards=$site/basic.xml
ip=127.0.1.2 mac=0C1105000002 firmware=20.1.2 type=3 auth=digest user=admin password=digest123 cards=$site/digest.xml
ip=127.0.1.3 mac=0C1105000003 firmware=20.1.2 type=3 cards=$site/open.xml
EOF

"$build/kestrovane-devsim" --config "$site/devices" >"$site/devsim.out" &
sim=$!
for _ in $(seq 100); do
  grep -q '^ready' "$site/devsim.out" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || { echo "demo: the simulated devices did not start" >&2; exit 1; }
  sleep 0.1
done

cat <<EOF
Demo site: three simulated door phones in a private network that only this
program sees (nothing reaches a real network).
  127.0.1.1  MAC 0C1105000001  Basic authentication   user admin  password basic123   4 cards
  127.0.1.2  MAC 0C1105000002  Digest authentication  user admin  password digest123  3 cards
  127.0.1.3  MAC 0C1105000003  no authentication                                      2 cards
In the window: "Add", then "Scan" offers them. Select a device, choose its
authentication, user and password under "Setting", then "Update From Device".
The simulators end with the program. For the devices of a real site:
scripts/run.sh --real
EOF

"$build/Kestrovane/kestrovane" "$@" &
program=$!
wait "$program"
