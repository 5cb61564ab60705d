#!/usr/bin/env bash
# site-lan-test.sh CLI AGENT DEVSIM STORE_WAIT [WINDOW_SHOT]: an office and two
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
# Every wait is for an event (a notice on a LISTEN channel, a process's line),
# each with a generous hang guard only; where only time passes (an agent's
# missed heartbeats) the office's list is read again until it says so.
# ctest runs it in a network namespace of its own (exit 77: skipped).
set -euo pipefail
cli=$1
agent=$2
devsim=$3
store_wait=$4
shot=${5:-}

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
# in_ns NAME COMMAND...: runs COMMAND in that namespace. A process started in
# the background is started as `nsenter --net="$(ns NAME)" -- COMMAND... &`
# instead, so that $! is the command's own process (nsenter becomes it).
ns() { echo "/proc/${ns_pid[$1]}/ns/net"; }
in_ns() {
  local name=$1
  shift
  nsenter --net="$(ns "$name")" -- "$@"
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
nsenter --net="$(ns office)" -- tcpdump -i eth0 -n -U -w "$scratch/office.pcap" \
  2>"$scratch/tcpdump.log" &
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

# --- The office: its link off, its devices stored by MAC ----------------------
office=$scratch/office
office_cli() {
  in_ns office env PGPASSFILE="$scratch/office.pgpass" "$cli" --dir "$office" "$@"
}
office_cli --store "$(store_url kvoffice)" -q devices add Lobby 198.51.100.2 "$mac_a1" 20.1.2 \
  >/dev/null || fail "the office could not store its first device"
mkdir -p "$office/config"
printf '[Store]\nURL=%s\n[Network]\nLink=off\n' "$(store_url kvoffice)" >>"$office/config/Setting.ini"
chmod 0600 "$office/config/Setting.ini"
office_cli -q devices add Door 198.51.100.3 "$mac_a2" 20.1.2 >/dev/null
office_cli -q devices add Gate 203.0.113.2 "$mac_b1" 20.1.2 >/dev/null
# The agents log in with a role of their own that owns nothing and may not
# change the schema: the README's grants, once the office made the tables.
admin "grant connect on database kestrovane to kvagent;
  grant usage on schema public to kvagent;
  grant select, insert, update, delete on all tables in schema public to kvagent;
  grant usage, select on all sequences in schema public to kvagent;
  alter default privileges for role kvoffice in schema public
    grant select, insert, update, delete on tables to kvagent;
  alter default privileges for role kvoffice in schema public
    grant usage, select on sequences to kvagent" kestrovane >/dev/null
pgpass "$scratch/agent.pgpass" kvagent agent-secret
if in_ns site-a env PGPASSFILE="$scratch/agent.pgpass" psql -X -q "$(store_url kvagent)" \
  -c 'create table AgentMade (x integer)' >/dev/null 2>&1; then
  fail "the agents' role may change the schema"
fi
# store_query SQL: one value, read as the office reads the store.
store_query() {
  in_ns office env PGPASSFILE="$scratch/office.pgpass" psql -X -tA "$(store_url kvoffice)" -c "$1"
}
# wait_store WHAT QUERY: until QUERY reads true, woken by the agents' notices.
wait_store() {
  in_ns office env PGPASSFILE="$scratch/office.pgpass" "$store_wait" "$(store_url kvoffice)" \
    kestrovane_agents "$2" "$guard_s" >>"$scratch/notices.log" 2>&1 || fail "$1"
}
device_id() { store_query "select ID from Devices where MAC = '$1'"; }
id_a1=$(device_id "$mac_a1")
id_a2=$(device_id "$mac_a2")
id_b1=$(device_id "$mac_b1")

# --- The door phones on the site LANs: card lists kept in files, site-a's behind
# digest authentication -----------------------------------------------------------
for f in a1 a2 b1; do
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<KeyData/>\n' >"$scratch/cards-$f.xml"
done
cat >"$scratch/lan-a.conf" <<EOC
mac=$mac_a1 ip=198.51.100.2 firmware=20.1.2 auth=digest user=installer password=lobby-secret cards=$scratch/cards-a1.xml
mac=$mac_a2 ip=198.51.100.3 firmware=20.1.2 auth=digest user=installer password=lobby-secret cards=$scratch/cards-a2.xml
EOC
cat >"$scratch/lan-b.conf" <<EOC
mac=$mac_b1 ip=203.0.113.2 firmware=20.1.2 cards=$scratch/cards-b1.xml
EOC
for lan in a b; do
  nsenter --net="$(ns "lan-$lan")" -- "$devsim" --config "$scratch/lan-$lan.conf" \
    >"$scratch/sim-$lan.log" 2>&1 &
  programs+=("$!")
done
for lan in a b; do
  for _ in $(seq 200); do
    grep -q '^ready' "$scratch/sim-$lan.log" && break
    sleep 0.05
  done
  grep -q '^ready' "$scratch/sim-$lan.log" || fail "the door phones of site $lan did not start"
done

# --- The agents ----------------------------------------------------------------
declare -A agent_pid=()
agent_dir() { echo "$scratch/agent-$1"; }
# start_agent SITE: its heartbeat every second (a test's setting; 10 s in
# service), so that three missed ones take three seconds here.
start_agent() {
  local site=$1
  nsenter --net="$(ns "site-$site")" -- env PGPASSFILE="$scratch/agent.pgpass" \
    KV_AGENT_HEARTBEAT_S=1 "$agent" --dir "$(agent_dir "$site")" --name "site-$site" \
    >>"$scratch/agent-$site.log" 2>&1 &
  agent_pid[$site]=$!
  programs+=("$!")
}
# A new agent directory is made by the agent's first start, which refuses the
# database file: an agent exists to share. Then its store and its LAN are set.
for site in a b; do
  dir=$(agent_dir "$site")
  status=0
  in_ns "site-$site" "$agent" --dir "$dir" --name "site-$site" >"$scratch/refused.log" 2>&1 ||
    status=$?
  [ "$status" -eq 1 ] && grep -q "shared store server" "$scratch/refused.log" ||
    fail "site-$site's agent did not refuse the database file ($status): $(cat "$scratch/refused.log")"
  grep -qx '\[Agent\]' "$dir/config/Setting.ini" || fail "the agent did not mark its directory"
  printf '[Store]\nURL=%s\n[Network]\nInterfaces=lan0\n' "$(store_url kvagent)" \
    >>"$dir/config/Setting.ini"
done
echo "ok: an agent refuses the database file and marks its new directory as an agent's"
# The devices' credentials where the agent runs, in its own settings file.
echo lobby-secret | in_ns site-a env PGPASSFILE="$scratch/agent.pgpass" \
  "$cli" --dir "$(agent_dir a)" -q settings auth --mode digest --user installer --password-stdin ||
  fail "the credentials were not written into site-a's agent directory"
grep -q 'lobby-secret' "$(agent_dir a)/config/Setting.ini" ||
  fail "the password is not in the agent's own settings file"
[ "$(stat -c %a "$(agent_dir a)/config/Setting.ini")" = 600 ] ||
  fail "the agent's settings file is readable by others"
start_agent a
start_agent b

# devices_json: the office's device list, as its command line gives it.
devices_json() { office_cli --json devices list 2>>"$scratch/office-cli.log"; }
# device_field JSON MAC FIELD: one field of one device of that list.
device_field() {
  python3 -c 'import json, sys
for d in json.loads(sys.argv[1]):
    if d["mac"] == sys.argv[2]:
        print(json.dumps(d.get(sys.argv[3])))' "$1" "$2" "$3"
}
# Heard by its agent: all three on-line, each with the agent of its LAN.
wait_store "the agents did not hear all three door phones" \
  "select count(*) = 3 from AgentDevices d join Agents a on a.Name = d.Agent
   where (d.DeviceID, d.Agent) in (($id_a1, 'site-a'), ($id_a2, 'site-a'), ($id_b1, 'site-b'))"
# Each invitation marks its devices off-line until they report again, so a mark
# is read until it shows (as the window's next cycle would show it).
all_heard() {
  local pair
  for pair in "$mac_a1 site-a" "$mac_a2 site-a" "$mac_b1 site-b"; do
    set -- $pair
    [ "$(device_field "$listed" "$1" online)" = true ] &&
      [ "$(device_field "$listed" "$1" agent)" = "\"$2\"" ] || return 1
  done
}
deadline=$((SECONDS + guard_s))
listed=$(devices_json)
until all_heard; do
  [ "$SECONDS" -lt "$deadline" ] ||
    fail "devices list does not show all three on-line with their agents: $listed"
  sleep 0.2
  listed=$(devices_json)
done
echo "ok: from the office, devices list shows all three door phones on-line with their agents"

# Only the link's port is open on an agent, and it is for the LAN's devices.
for site in a b; do
  listeners=$(in_ns "site-$site" ss -Hltn | awk '{ print $4 }' | sort -u | tr '\n' ' ')
  [ "$listeners" = "0.0.0.0:8501 " ] || [ "$listeners" = "*:8501 " ] ||
    fail "site-$site's agent listens on more than the link's port: $listeners"
done
echo "ok: each agent listens on TCP 8501 alone"

# --- A card granted from the office to a device on each LAN --------------------
readonly card=0A1B2C3D
since=$(store_query "select now()")
office_cli -q cards grant "Night porter" "$card" --to Lobby Gate >/dev/null ||
  fail "cards grant from the office failed"
# The office's wait for the agents' results: woken by their notices.
office_cli agents wait Lobby Gate --timeout "$guard_s" >>"$scratch/office-cli.log" 2>&1 ||
  fail "the agents' results did not come: $(tail -n 3 "$scratch/office-cli.log")"
[ "$(store_query "select count(distinct DeviceID) from AgentPushes
   where DeviceID in ($id_a1, $id_b1) and Done >= '$since' and Ok = 1")" = 2 ] ||
  fail "the agents' pushes are not recorded as done"
for f in a1 b1; do
  grep -q "$card" "$scratch/cards-$f.xml" || fail "door phone $f does not hold the card"
done
grep -q "$card" "$scratch/cards-a2.xml" && fail "the door phone the card was not granted to holds it"
listed=$(devices_json)
for mac in "$mac_a1" "$mac_b1"; do
  [ "$(device_field "$listed" "$mac" pending)" = false ] ||
    fail "devices list: $mac still reads pending after its agent's push"
done
echo "ok: the grant was pushed by each LAN's agent, recorded, and both door phones hold the card"

# window_rows PICTURE: the office's window opened as the program opens it, its
# picture saved (beside the test's results when ctest gives a folder), and the
# rows of its device list: ID, name, mark, "pending" or "-", the row's tip.
window_rows() {
  local out=${KV_SITE_LAN_OUT:-$scratch}
  mkdir -p "$out"
  in_ns office env PGPASSFILE="$scratch/office.pgpass" "$shot" "$office" "$out/$1" \
    >"$scratch/window.txt" 2>"$scratch/window.log" || fail "the office's window did not start"
  cat "$scratch/window.txt"
}
# row_is ROWS NAME MARK PENDING TIP_PART: one device's row as the window shows
# it (MARK a pattern).
row_is() {
  local row mark pending tip
  row=$(awk -F'\t' -v n="$2" '$2 == n' <<<"$1")
  IFS=$'\t' read -r _ _ mark pending tip <<<"$row"
  # shellcheck disable=SC2053 # MARK is a pattern
  [[ $mark == $3 ]] && [ "$pending" = "$4" ] && [[ $tip == *"$5"* ]]
}
# window_shows PICTURE "NAME|MARK|PENDING|TIP_PART"...: the window opened again
# until its rows show each of these (a mark changes with each invitation).
window_shows() {
  local picture=$1 rows expected name mark pending tip shown deadline=$((SECONDS + guard_s))
  shift
  while :; do
    rows=$(window_rows "$picture")
    shown=1
    for expected in "$@"; do
      IFS='|' read -r name mark pending tip <<<"$expected"
      row_is "$rows" "$name" "$mark" "$pending" "$tip" || { shown=0; break; }
    done
    [ "$shown" = 1 ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "the office's window does not show [$expected]: $rows"
    sleep 0.2
  done
}
if [ -n "$shot" ]; then
  window_shows site-lan-office.png "Lobby|√|-|heard by agent site-a" \
    "Door|√|-|heard by agent site-a" "Gate|√|-|heard by agent site-b"
  echo "ok: the office's window shows the three on-line with their agents, none pending after the pushes"
fi

# --- One agent killed: its door phone reads unknown once three heartbeats are
# missed; a revoke made meanwhile stays pending until the agent is back ----------
kill -KILL "${agent_pid[b]}"
wait "${agent_pid[b]}" 2>/dev/null || true
# Only time passes here, no notice comes: the office's list is read again until
# it says so.
deadline=$((SECONDS + guard_s))
listed=$(devices_json)
until [ "$(device_field "$listed" "$mac_b1" state)" = '"unknown"' ]; do
  [ "$SECONDS" -lt "$deadline" ] ||
    fail "site-b's door phone did not read unknown with its agent down: $listed"
  sleep 0.2
  listed=$(devices_json)
done
[ "$(device_field "$listed" "$mac_a1" state)" != '"unknown"' ] &&
  [ "$(device_field "$listed" "$mac_a1" agentUp)" = true ] || fail "site-a's door phones went with it"
office_cli --json agents list >"$scratch/agents.json"
python3 -c 'import json, sys
up = {a["name"]: a["up"] for a in json.load(open(sys.argv[1]))}
sys.exit(0 if up == {"site-a": True, "site-b": False} else 1)' "$scratch/agents.json" ||
  fail "agents list does not read site-a up and site-b down: $(cat "$scratch/agents.json")"
echo "ok: site-b's agent reads down and its door phone unknown; site-a's stay on-line"

office_cli -q cards revoke "$card" --from Gate >/dev/null || fail "cards revoke from the office failed"
[ "$(device_field "$(devices_json)" "$mac_b1" pending)" = true ] ||
  fail "the revoke does not read pending while its device's agent is down"
grep -q "$card" "$scratch/cards-b1.xml" || fail "the door phone lost the card without its agent"
echo "ok: the revoke stays pending while site-b's agent is down"
if [ -n "$shot" ]; then
  window_shows site-lan-office-agent-down.png 'Gate|\?|pending|agent site-b is down' \
    "Lobby|[√×]|-|agent site-a"
  echo "ok: the office's window shows site-b's door phone unknown and its revoke pending"
fi

since=$(store_query "select now()")
start_agent b
office_cli agents wait Gate --timeout "$guard_s" >>"$scratch/office-cli.log" 2>&1 ||
  fail "site-b's agent, restarted, did not push the pending revoke"
[ "$(store_query "select count(*) from AgentPushes
   where DeviceID = $id_b1 and Done >= '$since' and Ok = 1 and Agent = 'site-b'")" -ge 1 ] ||
  fail "the restarted agent's push is not recorded as done"
grep -q "$card" "$scratch/cards-b1.xml" && fail "the door phone still holds the revoked card"
grep -q "$card" "$scratch/cards-a1.xml" || fail "the revoke reached a device it was not meant for"
[ "$(device_field "$(devices_json)" "$mac_b1" pending)" = false ] ||
  fail "the revoke still reads pending after the restarted agent's push"
echo "ok: the restarted agent pushed the revoke and recorded it"

# --- A clean stop, and the office's wire -----------------------------------------
for site in a b; do
  kill -TERM "${agent_pid[$site]}"
  status=0
  wait "${agent_pid[$site]}" || status=$?
  [ "$status" -eq 0 ] || fail "site-$site's agent ended with $status on SIGTERM"
done
echo "ok: both agents stop cleanly on SIGTERM"

kill -INT "$capture"
wait "$capture" 2>/dev/null || true
tcpdump -n -r "$scratch/office.pcap" >"$scratch/office-wire.txt" 2>/dev/null
[ -s "$scratch/office-wire.txt" ] || fail "nothing was captured on the office's wire"
# Every IPv4 packet the office sent went to the store; besides them only the
# address lookups between the office and its one neighbour, the router, and no
# IPv6 at all.
awk -v me="$office_ip" -v db="$db_ip" '
  function host(a, p) { split(a, p, "."); return p[1] "." p[2] "." p[3] "." p[4] }
  $2 == "IP" {
    from = host($3); to = $5; sub(/:$/, "", to); to = host(to)
    if ((from == me && to != db) || (from != me && from != db) || (from == db && to != me)) {
      print; bad = 1
    }
    next
  }
  $2 == "ARP," { if ($0 !~ /who-has 192\.0\.2\.[12] tell 192\.0\.2\.[12],|192\.0\.2\.[12] is-at /) { print; bad = 1 } next }
  { print; bad = 1 }
  END { exit bad }' "$scratch/office-wire.txt" >"$scratch/wire-faults.txt" ||
  fail "the office's wire carried more than its store traffic: $(head -n 5 "$scratch/wire-faults.txt")"
sent=$(grep -c " $office_ip\.[0-9]* > $db_ip\.5432:" "$scratch/office-wire.txt" || true)
[ "$sent" -gt 0 ] || fail "the capture holds none of the office's packets to the store"
echo "ok: the office sent $sent packets, every one to the store at $db_ip:5432"
echo "site-lan: all passed"
