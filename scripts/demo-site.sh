#!/usr/bin/env bash
# The demo site of run.sh: three simulated door phones with some cards each,
# then the program. run.sh starts it as the first process of a PID namespace of
# its own inside a private network namespace, so however it ends (the window
# closed, a signal, killed outright) the kernel ends the simulators with it.
#   demo-site.sh BUILD_DIR [PROGRAM_ARG...]
# The site lives in $KV_DEMO_DIR (default BUILD_DIR/demo-site): the program
# directory Kestrovane/, whose settings hold each device's credentials, and the
# devices' own card lists in devices/, which keep what the program sends them.
set -euo pipefail
build=$1
shift
site=${KV_DEMO_DIR:-$build/demo-site}
program_dir=$site/Kestrovane
devices=$site/devices
sim=""
program=""
cleanup() {
  for pid in $program $sim; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# card_list FILE "NAME CODE"...: a device's card list, as a door phone serves it.
card_list() {
  local file=$1 id=0
  shift
  [ -f "$file" ] && return 0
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
mkdir -p "$devices"
card_list "$devices/basic.xml" "Anna Berg 0A1B2C3D" "Ben Cole 0A1B2C3E" "Caretaker 0A1B2C3F" "Post 0A1B2C40"
card_list "$devices/digest.xml" "Dora Falk 1B2C3D4E" "Emil Gray 1B2C3D4F" "Cleaning 1B2C3D50"
card_list "$devices/open.xml" "Garage 2C3D4E5F" "Delivery 2C3D4E60"
cat >"$devices/devices.conf" <<EOF
ip=127.0.1.1 mac=0C1105000001 firmware=20.1.2 type=3 auth=basic user=admin password=basic123 cards=$devices/basic.xml
ip=127.0.1.2 mac=0C1105000002 firmware=20.1.2 type=3 auth=digest user=admin password=digest123 cards=$devices/digest.xml
ip=127.0.1.3 mac=0C1105000003 firmware=20.1.2 type=3 cards=$devices/open.xml
EOF

"$build/kestrovane-layout" "$program_dir" "$build/share/kestrovane/schema.sql" \
  "$build/share/kestrovane/Resources/UI"
# The credentials go in once, so a change made in the window stays.
if [ ! -f "$program_dir/config/Setting.ini" ]; then
  (
    umask 077
    cat >"$program_dir/config/Setting.ini" <<EOF
[HttpAuth]
AuthMode=1
User=admin
Password=basic123
[HttpAuth.0C1105000002]
AuthMode=2
User=admin
Password=digest123
[HttpAuth.0C1105000003]
AuthMode=0
User=
Password=
EOF
  )
fi

"$build/kestrovane-devsim" --config "$devices/devices.conf" >"$devices/devsim.log" &
sim=$!
for _ in $(seq 100); do
  grep -q '^ready' "$devices/devsim.log" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || { echo "demo: the simulated devices did not start" >&2; exit 1; }
  sleep 0.1
done

cat <<EOF
Demo site: three simulated door phones in a private network that only this
program sees (nothing reaches a real network).
  127.0.1.1  MAC 0C1105000001  Basic authentication   user admin  password basic123   4 cards
  127.0.1.2  MAC 0C1105000002  Digest authentication  user admin  password digest123  3 cards
  127.0.1.3  MAC 0C1105000003  no authentication                                      2 cards
In the window: "Add", then "Scan" offers them; select one and "Update From
Device" brings its cards. The credentials are already in the settings of the
demo's program directory, $program_dir.
The simulators end with the program. For the devices of a real site:
scripts/run.sh --real
EOF

"$build/Kestrovane/kestrovane" --dir "$program_dir" "$@" &
program=$!
wait "$program"
