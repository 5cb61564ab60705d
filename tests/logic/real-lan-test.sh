#!/usr/bin/env bash
# real-lan-test.sh CLI WINDOW DEVSIM LOGVIEW: door phones found on real
# interfaces, on a PC laid out as an installer's laptop, built from veth pairs
# between network namespaces of this test's own (documentation addresses only):
#   lan0  198.51.100.1/24  the site's LAN, a door phone at 198.51.100.2
#   wifi0 203.0.113.1/24   holds the default route, a door phone at 203.0.113.2
# and the host name resolving to 127.0.1.1, as on every stock Debian desktop.
# While the window's link runs, a dock brings a wire (lan1 192.0.2.1/24, a door
# phone at 192.0.2.2) and the Wi-Fi goes: each is seen by the next invitation.
# Then the installer on site: lan0 alone, no default route at all.
# ctest runs it in a network and a mount namespace of its own (exit 77: skipped).
set -euo pipefail
cli=$1
window=$2
devsim=$3
logview=$4
readonly lan_mac=0C11050A0001 wifi_mac=0C11050B0001 dock_mac=0C11050C0001
scratch=$(mktemp -d)
holders=()
sims=()
program=""

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  for f in "$scratch"/*.log; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}
cleanup() {
  exec 2>/dev/null # no job notices for the processes ended here
  kill -KILL $program "${sims[@]}" "${holders[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  ip link del lan0 2>/dev/null || true
  ip link del wifi0 2>/dev/null || true
  ip link del lan1 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

[ "${KV_NETNS:-}" = 1 ] || fail "run it through scripts/netns-run, never on a real network"
unshare --net true 2>/dev/null || skip "no network namespaces can be made here (neither root nor user namespaces)"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$scratch/hosts"
mount --bind "$scratch/hosts" /etc/hosts 2>/dev/null || skip "no private /etc/hosts can be mounted here"
[ "$(getent hosts "$(hostname)" | awk 'NR==1{print $1}')" = 127.0.1.1 ] ||
  fail "the host name does not resolve to 127.0.1.1"
# The loopback-only test namespace routes the group to lo; a real PC does not.
ip route del 224.0.0.0/4 dev lo 2>/dev/null || true

# Every IPv4 packet that leaves the PC's namespace on any interface, to show at
# the end that none was sent anywhere but the documentation ranges, loopback,
# the invitation's group and the link's own multicast control (224.0.0.0/24).
command -v tcpdump >/dev/null || fail "tcpdump is missing (scripts/setup.sh installs it)"
tcpdump -i any -n -U -w "$scratch/wire.pcap" ip 2>"$scratch/tcpdump.log" &
holders+=($!)
capture=$!
for _ in $(seq 50); do
  grep -q "listening on" "$scratch/tcpdump.log" && break
  sleep 0.1
done
grep -q "listening on" "$scratch/tcpdump.log" || fail "tcpdump did not start"
allowed_target() {
  case $1 in
    127.*|238.8.8.1|224.0.0.*|192.0.2.*|198.51.100.*|203.0.113.*) return 0 ;;
  esac
  return 1
}

# door_phone IFACE PC_ADDRESS DEVICE_ADDRESS MAC: a namespace of the device's own
# joined to this one by a veth pair (IFACE here, eth0 there), a simulated door
# phone in it.
door_phone() {
  local ifname=$1 pc=$2 address=$3 mac=$4
  unshare --net sleep 600 &
  local holder=$!
  holders+=("$holder")
  for _ in $(seq 200); do
    [ "$(readlink "/proc/$holder/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
    sleep 0.02
  done
  ip link add "$ifname" type veth peer name eth0 netns "$holder"
  ip addr add "$pc/24" dev "$ifname"
  ip link set "$ifname" up
  nsenter --net="/proc/$holder/ns/net" sh -c \
    "ip link set lo up && ip addr add $address/24 dev eth0 && ip link set eth0 up"
  nsenter --net="/proc/$holder/ns/net" "$devsim" --count 1 --first-ip "$address" \
    --first-mac "$mac" --http off >"$scratch/sim-$ifname.log" 2>&1 &
  sims+=("$!")
  for _ in $(seq 200); do
    grep -q '^ready 1' "$scratch/sim-$ifname.log" && return 0
    sleep 0.05
  done
  fail "the door phone on $ifname did not start"
}

# scan DIR [ARG...]: "MAC INTERFACE" for every answer, sorted.
scan() {
  local dir=$1
  shift
  "$cli" --dir "$dir" devices scan --wait 3 "$@" >"$scratch/scan.log" 2>&1 ||
    fail "devices scan $* failed"
  awk 'NR > 1 && $0 ~ /0C1105/ { for (i = 1; i <= NF; i++) if ($i ~ /^0C1105/) print $i, $NF }' \
    "$scratch/scan.log" | sort
}

expect_scan() { # WHAT EXPECTED DIR [ARG...]
  local what=$1 expected=$2
  shift 2
  local got
  got=$(scan "$@")
  [ "$got" = "$expected" ] || fail "$what: expected [$expected], found [$got]"
  echo "ok: $what"
}

door_phone lan0 198.51.100.1 198.51.100.2 "$lan_mac"
door_phone wifi0 203.0.113.1 203.0.113.2 "$wifi_mac"
# The Wi-Fi door phone's namespace stands in for the router too, so a packet
# sent anywhere else would reach a wire (and the capture) instead of waiting
# for a gateway that never answers.
ip route add default via 203.0.113.2 dev wifi0

dir=$scratch/site
"$cli" --dir "$dir" -q devices add Lobby 198.51.100.2 "$lan_mac" 20.1.2 >/dev/null
expect_scan "both door phones, each on its own wire" \
  "$lan_mac lan0"$'\n'"$wifi_mac wifi0" "$dir"
expect_scan "--interface names a subnet" "$wifi_mac wifi0" "$dir" --interface 203.0.113.0/24

# The window: the stored door phone reads on-line after the first invitation
# (the second one is 10 s later).
"$window" --dir "$dir" >"$scratch/window.log" 2>&1 &
program=$!
state=""
for _ in $(seq 80); do
  state=$(sqlite3 -cmd ".timeout 2000" "$dir/DB/Kestrovane.db" \
    "select State from Devices where MAC='$lan_mac'" 2>/dev/null || true)
  [ "$state" = 1 ] && break
  kill -0 "$program" 2>/dev/null || fail "the window ended"
  sleep 0.1
done
[ "$state" = 1 ] || fail "the stored door phone did not read on-line in the window's store"
echo "ok: the window's store has the stored door phone on-line"
kill -TERM "$program"
wait "$program" 2>/dev/null || true
program=""

mkdir -p "$dir/config"
printf '[Network]\nInterfaces=lan0\n' >>"$dir/config/Setting.ini"
expect_scan "the setting limits the invitation to lan0" "$lan_mac lan0" "$dir"
printf '[Network]\nInterfaces=eth9, lan0\n' >"$dir/config/Setting.ini"
expect_scan "an unknown name in the setting is ignored" "$lan_mac lan0" "$dir"
rm "$dir/config/Setting.ini"

# The log viewer's lines, read as they come: the window's log of its invitations.
coproc LOGVIEW { exec "$logview"; }
holders+=("$LOGVIEW_PID")
for _ in $(seq 100); do
  [ -n "$(ss -Hlun 'sport = :106')" ] && break
  sleep 0.05
done
[ -n "$(ss -Hlun 'sport = :106')" ] || fail "the log viewer did not start"
touch "$scratch/logview.log"
wait_log() { # TEXT: a line of the log that holds TEXT, among those read or the next ones
  grep -qF -- "$1" "$scratch/logview.log" && return 0
  local line deadline=$((SECONDS + 40)) # a hang guard: invitations are 10 s apart
  while [ "$SECONDS" -lt "$deadline" ]; do
    IFS= read -r -t $((deadline - SECONDS)) line <&"${LOGVIEW[0]}" || break
    echo "$line" >>"$scratch/logview.log"
    [[ $line == *"$1"* ]] && return 0
  done
  fail "no log line \"$1\""
}

# The window again, its link running while the wires change.
"$window" --dir "$dir" >"$scratch/window.log" 2>&1 &
program=$!
wait_log "invitation on lan0 198.51.100.1"
wait_log "invitation on wifi0 203.0.113.1"

# A wire that comes while the link runs: the next invitation says so in its
# log line and goes out on it (the capture ends at the first such packet).
tcpdump -i any -n -l -c 1 'udp and src host 192.0.2.1 and dst host 238.8.8.1' \
  >"$scratch/dock-packet.log" 2>"$scratch/dock-tcpdump.log" &
dock_capture=$!
holders+=("$dock_capture")
for _ in $(seq 50); do
  grep -q "listening on" "$scratch/dock-tcpdump.log" && break
  sleep 0.1
done
grep -q "listening on" "$scratch/dock-tcpdump.log" || fail "tcpdump did not start"
door_phone lan1 192.0.2.1 192.0.2.2 "$dock_mac"
wait_log "invitation on lan1 192.0.2.1"
timeout 30 tail --pid="$dock_capture" -f /dev/null || fail "no invitation went out on lan1"
grep -Eq ' lan1 +Out IP 192\.0\.2\.1\.[0-9]+ > 238\.8\.8\.1\.8500: ' "$scratch/dock-packet.log" ||
  fail "the packet on lan1: $(cat "$scratch/dock-packet.log")"
echo "ok: a wire that came while the link ran is in the next invitation"

# A wire that goes: the next invitation says it no longer goes out there.
ip link del wifi0
wait_log "invitation no longer on wifi0 203.0.113.1"
echo "ok: a wire that went while the link ran is out of the next invitation"
kill -TERM "$program"
wait "$program" 2>/dev/null || true
program=""
ip link del lan1

# On site: the laptop on the site's switch alone (the Wi-Fi went above), no
# default route anywhere.
[ -z "$(ip route show default)" ] || fail "a default route is left"
expect_scan "no default route: the door phone on lan0 is found" "$lan_mac lan0" "$scratch/site2"
sleep 0.5
kill -INT "$capture"
wait "$capture" 2>/dev/null || true
targets=$(tcpdump -n -r "$scratch/wire.pcap" ip 2>/dev/null |
  awk '{ for (i = 1; i < NF; ++i) if ($i == ">") { t = $(i + 1); sub(/:$/, "", t); print t; break } }' |
  awk -F. '{ print $1 "." $2 "." $3 "." $4 }' | sort -u)
[ -n "$targets" ] || fail "nothing was captured on the wires"
for t in $targets; do
  allowed_target "$t" || fail "a packet was sent to $t, outside the test's own addresses"
done
echo "ok: every packet went to the test's own addresses ($(echo $targets | tr '\n' ' '))"
echo "real-lan: all passed"
