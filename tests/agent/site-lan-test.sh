#!/usr/bin/env bash
# site-lan-test.sh CLI AGENT DEVSIM [WINDOW_SHOT]: an installer's office and two
# site LANs, each served by an agent, all sharing one PostgreSQL store. Built
# from network namespaces of this test's own, joined by veth pairs, with
# documentation addresses only and IPv6 off everywhere:
#
#   router   192.0.2.0/24 split into /28s, one per namespace it joins:
#     office   192.0.2.0/28   office 192.0.2.2     (its link off)
#     store    192.0.2.16/28  server 192.0.2.18    (PostgreSQL over TLS)
#     site-a   192.0.2.32/28  agent  192.0.2.34
#     site-b   192.0.2.48/28  agent  192.0.2.50
#   site-a's LAN 198.51.100.0/24: agent 198.51.100.1, door phones .2 and .3
#   site-b's LAN 203.0.113.0/24:  agent 203.0.113.1,  door phone .2
#
# The router knows only its /28s, so a site LAN is reached from its agent alone;
# the office holds a route to the store's /28 and nothing else. The server runs
# in its namespace as the postgres user with a certificate this test's own
# authority signed for its IP address, and takes only TLS connections; every
# client verifies it (sslmode=verify-full, sslrootcert in the URL).
#
# Every wait is for an event (a notice on a LISTEN channel, a file written, a
# process's line), each with a generous hang guard only.
# ctest runs it in a network namespace of its own (exit 77: skipped).
set -euo pipefail
cli=$1
agent=$2
devsim=$3
shot=${4:-}

readonly db_ip=192.0.2.18 office_ip=192.0.2.2
readonly mac_a1=0C1105A10001 mac_a2=0C1105A10002 mac_b1=0C1105B10001
readonly guard_s=120 # hang guard of every wait: nothing here takes that long
scratch=$(mktemp -d)
chmod 0755 "$scratch" # the postgres user reaches its folder below
declare -A ns_pid=()
holders=()
programs=()
pg_data=""

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  for f in "$scratch"/*.log "$scratch"/pg/server.log; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 60 "$f" >&2; }
  done
  exit 1
}
cleanup() {
  exec 2>/dev/null # no job notices for the processes ended here
  kill -KILL "${programs[@]}" 2>/dev/null || true
  if [ -n "$pg_data" ]; then
    in_ns store runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop \
      >/dev/null 2>&1 || true
  fi
  kill -KILL "${holders[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

[ "${KV_NETNS:-}" = 1 ] || fail "run it through scripts/netns-run, never on a real network"
unshare --net true 2>/dev/null || skip "no network namespaces can be made here"
[ "$(id -u)" -eq 0 ] || skip "the store's server runs as the postgres user: root is needed"
id postgres >/dev/null 2>&1 || skip "no postgres user (scripts/setup.sh installs PostgreSQL)"
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pg_bin/initdb" ] || skip "no PostgreSQL server binaries under /usr/lib/postgresql"
for tool in psql openssl tcpdump nsenter runuser; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

no_ipv6() {
  if [ -d /proc/sys/net/ipv6 ]; then
    sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  fi
}
no_ipv6

# netns NAME: a namespace of this test's own, held by a sleeping process;
# loopback up and IPv6 off before any interface arrives.
netns() {
  local name=$1
  unshare --net sleep 3600 &
  local holder=$!
  holders+=("$holder")
  for _ in $(seq 200); do
    [ "$(readlink "/proc/$holder/ns/net" 2>/dev/null)" != "$(readlink /proc/self/ns/net)" ] && break
    sleep 0.02
  done
  [ "$(readlink "/proc/$holder/ns/net")" != "$(readlink /proc/self/ns/net)" ] ||
    fail "namespace $name was not made"
  ns_pid[$name]=$holder
  in_ns "$name" ip link set lo up
  in_ns "$name" bash -c "$(declare -f no_ipv6); no_ipv6"
}
# in_ns NAME COMMAND...: runs COMMAND in that namespace.
in_ns() {
  local name=$1
  shift
  nsenter --net="/proc/${ns_pid[$name]}/ns/net" -- "$@"
}
# wire NS_A IF_A ADDR_A NS_B IF_B ADDR_B: a veth pair between two namespaces,
# each end up with its address (ADDR in CIDR form; empty: none).
wire_count=0
wire() {
  local a=$1 if_a=$2 addr_a=$3 b=$4 if_b=$5 addr_b=$6
  wire_count=$((wire_count + 1))
  ip link add "kvw${wire_count}a" type veth peer name "kvw${wire_count}b"
  ip link set "kvw${wire_count}a" netns "${ns_pid[$a]}"
  ip link set "kvw${wire_count}b" netns "${ns_pid[$b]}"
  in_ns "$a" ip link set "kvw${wire_count}a" name "$if_a"
  in_ns "$b" ip link set "kvw${wire_count}b" name "$if_b"
  [ -z "$addr_a" ] || in_ns "$a" ip addr add "$addr_a" dev "$if_a"
  [ -z "$addr_b" ] || in_ns "$b" ip addr add "$addr_b" dev "$if_b"
  in_ns "$a" ip link set "$if_a" up
  in_ns "$b" ip link set "$if_b" up
}

for n in router office store site-a site-b lan-a lan-b; do
  netns "$n"
done
in_ns router sysctl -qw net.ipv4.ip_forward=1
wire router r-office 192.0.2.1/28 office eth0 "$office_ip/28"
wire router r-store 192.0.2.17/28 store eth0 "$db_ip/28"
wire router r-site-a 192.0.2.33/28 site-a up0 192.0.2.34/28
wire router r-site-b 192.0.2.49/28 site-b up0 192.0.2.50/28
wire site-a lan0 198.51.100.1/24 lan-a eth0 198.51.100.2/24
wire site-b lan0 203.0.113.1/24 lan-b eth0 203.0.113.2/24
in_ns lan-a ip addr add 198.51.100.3/24 dev eth0
in_ns office ip route add 192.0.2.16/28 via 192.0.2.1
in_ns site-a ip route add 192.0.2.16/28 via 192.0.2.33
in_ns site-b ip route add 192.0.2.16/28 via 192.0.2.49
in_ns store ip route add 192.0.2.0/24 via 192.0.2.17

for n in "${!ns_pid[@]}"; do
  [ -z "$(in_ns "$n" ip -6 addr show 2>/dev/null)" ] || fail "namespace $n holds an IPv6 address"
done
for lan in 198.51.100.2 203.0.113.2; do
  in_ns office ip route get "$lan" >/dev/null 2>&1 && fail "the office has a route to $lan"
  in_ns router ip route get "$lan" >/dev/null 2>&1 && fail "the router has a route to $lan"
done
echo "ok: the namespaces stand, IPv6 off in each, the office and the router without a route to either LAN"

# Every packet of the office's wire, from before its first program starts.
in_ns office tcpdump -i eth0 -n -U -w "$scratch/office.pcap" 2>"$scratch/tcpdump.log" &
capture=$!
programs+=("$capture")
for _ in $(seq 100); do
  grep -q "listening on" "$scratch/tcpdump.log" && break
  sleep 0.1
done
grep -q "listening on" "$scratch/tcpdump.log" || fail "tcpdump did not start"

# The certificate authority, and the server's certificate for its IP address
# (its common name is no address, so only the IP SAN can match).
tls=$scratch/tls
mkdir "$tls"
(
  cd "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key \
    -out ca.crt -days 2 -subj "/CN=Site test authority" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key \
    -out server.csr -subj "/CN=site store"
  printf 'subjectAltName=IP:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' \
    "$db_ip" >server.ext
  openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile server.ext -out server.crt
) >"$scratch/openssl.log" 2>&1 || fail "the certificates were not made"
chmod 0644 "$tls/ca.crt"

# The server: its cluster, its key (0600, the postgres user's), TLS only.
pg=$scratch/pg
mkdir -p "$pg/sock"
cp "$tls/server.crt" "$tls/server.key" "$pg/"
chown -R postgres:postgres "$pg"
chmod 0700 "$pg" "$pg/sock"
chmod 0600 "$pg/server.key"
runuser -u postgres -- "$pg_bin/initdb" -D "$pg/data" -U postgres -A trust -E UTF8 --locale=C \
  --no-sync >"$scratch/initdb.log" 2>&1 || fail "initdb failed: $(cat "$scratch/initdb.log")"
pg_data=$pg/data
cat >"$pg/data/pg_hba.conf" <<EOF
local all postgres trust
hostssl all all 192.0.2.0/24 scram-sha-256
EOF
server_options="-k $pg/sock -p 5432 -c listen_addresses=$db_ip -c ssl=on"
server_options+=" -c ssl_cert_file=$pg/server.crt -c ssl_key_file=$pg/server.key"
server_options+=" -c fsync=off -c max_connections=60"
in_ns store runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_data" -l "$pg/server.log" -w \
  -o "$server_options" start \
  >"$scratch/pg_ctl.log" 2>&1 || fail "the server did not start: $(cat "$scratch/pg_ctl.log")"
server_pid=$(head -n 1 "$pg_data/postmaster.pid")
[ "$(ps -o user= -p "$server_pid" | tr -d ' ')" = postgres ] || fail "the server does not run as postgres"
[ "$(stat -c '%a %U' "$pg/server.key")" = "600 postgres" ] || fail "the server's key is not 0600 postgres"
[ "$(readlink "/proc/$server_pid/ns/net")" = "$(readlink "/proc/${ns_pid[store]}/ns/net")" ] ||
  fail "the server is not in its own namespace"

admin() { # SQL as the server's superuser, through its socket in its own folder
  in_ns store runuser -u postgres -- psql -X -q -v ON_ERROR_STOP=1 -h "$pg/sock" -U postgres \
    -d "${2:-postgres}" -tA -c "$1"
}
admin "create role kvoffice login password 'office-secret'" >/dev/null
admin "create role kvagent login password 'agent-secret'" >/dev/null
admin "create database kestrovane owner kvoffice" >/dev/null

store_url() { # ROLE
  echo "postgresql://$1@$db_ip:5432/kestrovane?sslmode=verify-full&sslrootcert=$tls/ca.crt"
}
# pgpass FILE ROLE PASSWORD: libpq's password file, readable by its owner only.
pgpass() {
  printf '%s:5432:kestrovane:%s:%s\n' "$db_ip" "$2" "$3" >"$1"
  chmod 0600 "$1"
}
pgpass "$scratch/office.pgpass" kvoffice office-secret

# A client that does not ask for TLS is refused; one that checks the server
# against the test's authority is let in.
if in_ns office env PGPASSFILE="$scratch/office.pgpass" psql -X -tA \
  "postgresql://kvoffice@$db_ip:5432/kestrovane?sslmode=disable" -c 'select 1' \
  >/dev/null 2>&1; then
  fail "the server took a connection without TLS"
fi
[ "$(in_ns office env PGPASSFILE="$scratch/office.pgpass" psql -X -tA "$(store_url kvoffice)" \
  -c 'select ssl from pg_stat_ssl where pid = pg_backend_pid()')" = t ] ||
  fail "the office's verified TLS connection to the store failed"
echo "ok: the store takes verified TLS connections only, its server the postgres user's, key 0600"
