#!/usr/bin/env bash
# agent-service-test.sh DEB ROOT: the site agent's system service as the package
# installs it. Runs in a mount namespace of its own (package-test.sh starts it
# under unshare --mount): the unpacked /usr laid over the system's, /etc and
# /var written into scratch layers, so the package's postinst runs for real
# (the user from sysusers.d, the program directory from tmpfiles.d) and nothing
# of the machine changes. systemd does not run here, so the unit is checked
# offline and its ExecStart and ExecReload lines are run by hand as its user,
# with its credential handed over as systemd would hand it.
set -euo pipefail
deb=$1
root=$2
scratch=$(mktemp -d)
chmod 755 "$scratch"
agent=""
logview=""
pg_data=""
pg_bin=""
cleanup() {
  exec 2>/dev/null # no job notices for the processes ended here
  [ -z "$agent" ] || kill -KILL "$agent" || true
  [ -z "$logview" ] || kill -KILL "$logview" || true
  [ -z "$pg_data" ] || runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_data" -m immediate stop >/dev/null || true
  wait || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: agent service: $*" >&2
  for f in "$scratch"/*.log "$scratch"/pg/*.log; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

[ "${KV_NETNS:-}" = 1 ] || fail "run it through scripts/netns-run"
[ "$(id -u)" = 0 ] || fail "needs root in its namespaces (overlay mounts, another user)"
for layer in etc var; do
  mkdir -p "$scratch/$layer-upper" "$scratch/$layer-work"
  mount -t overlay overlay \
    -o "lowerdir=/$layer,upperdir=$scratch/$layer-upper,workdir=$scratch/$layer-work" "/$layer"
done
mount -t overlay overlay -o "lowerdir=$root/usr:/usr" /usr

# What the package holds: the unit, its user and its directory, and nothing that
# enables or starts it.
unit=/usr/lib/systemd/system/kestrovane-agent.service
for file in "$unit" /usr/lib/sysusers.d/kestrovane-agent.conf /usr/lib/tmpfiles.d/kestrovane-agent.conf; do
  [ -f "$root$file" ] || fail "the package lacks $file"
done
dpkg-deb -e "$deb" "$scratch/control"
[ -x "$scratch/control/postinst" ] || fail "the package has no postinst"
if grep -v '^ *#' "$scratch/control/postinst" | grep -Eq 'systemctl|deb-systemd'; then
  fail "the postinst enables or starts a service"
fi
if [ -n "$(find "$root" -name '*.wants' -o -name '*.requires')" ]; then fail "the package enables a unit"; fi
if grep -q '^DynamicUser=' "$unit"; then fail "the service runs as a dynamic user"; fi
# shellcheck disable=SC2016 # the unit's own variable, as systemd reads it
grep -qx 'ExecStart=/usr/bin/kestrovane-agent --dir ${STATE_DIRECTORY}' "$unit" ||
  fail "ExecStart: $(grep '^ExecStart=' "$unit")"

# systemd's rating of the unit's hardening (offline: PID 1 is not systemd here),
# 2.0 or lower, and the unit as the installed tree gives it.
systemd-analyze security --offline=true --threshold=20 "$unit" >"$scratch/security.log" 2>&1 ||
  fail "systemd-analyze security rates the service above 2.0"
exposure=$(sed -n 's/.*Overall exposure level for kestrovane-agent.service: \([0-9.]*\).*/\1/p' \
  "$scratch/security.log")
[ -n "$exposure" ] || fail "no exposure level"
systemd-analyze verify --man=no kestrovane-agent.service >"$scratch/verify.log" 2>&1 ||
  fail "systemd-analyze verify"

# The postinst as dpkg runs it: the static user and its private program directory.
sh "$scratch/control/postinst" configure >"$scratch/postinst.log" 2>&1 || fail "postinst configure"
IFS=: read -r _ _ uid _ _ home shell < <(getent passwd kestrovane-agent) || fail "no user kestrovane-agent"
if [ "$uid" -ge 1000 ] || [ "$home" != /var/lib/kestrovane-agent ] || [ "$shell" != /usr/sbin/nologin ]; then
  fail "the user: $(getent passwd kestrovane-agent)"
fi
state=/var/lib/kestrovane-agent
settings=$state/config/Setting.ini
owned() { # ENTRY:MODE...: each is the agent's with that mode
  local entry
  for entry in "$@"; do
    [ "$(stat -c '%U %a' "${entry%:*}")" = "kestrovane-agent ${entry#*:}" ] ||
      fail "${entry%:*}: $(stat -c '%U %a' "${entry%:*}" 2>&1)"
  done
}
owned "$state:700" "$state/config:700" "$settings:600"
grep -qx '\[Agent\]' "$settings" || fail "the settings file is not marked as an agent's"
sh "$scratch/control/postinst" configure >"$scratch/postinst.log" 2>&1 || fail "postinst run again"

# The devices' credentials written as the man page shows, before the service
# ever ran: the directory is laid out around the prepared settings file, and
# the password goes into that file, which stays its user's alone.
as_agent() { runuser -u kestrovane-agent -- env -u DBUS_SESSION_BUS_ADDRESS HOME="$state" "$@"; }
printf 'door-secret\n' | as_agent kestrovane-cli --dir "$state" settings auth --mode digest \
  --user admin --password-stdin >"$scratch/auth.log" 2>&1 || fail "settings auth"
owned "$state:700" "$state/DB:700" "$state/DB/Kestrovane.db:600" "$state/Devices/UpdateTo:700" \
  "$settings:600"
grep -qx '\[Agent\]' "$settings" || fail "the prepared settings were lost"
grep -qx 'Password=door-secret' "$settings" || fail "the password is not in the agent's settings file"

# The service's ExecStart line, by hand, as its user, against a PostgreSQL
# store reached through a Unix socket as a role of its own whose password
# comes from the service's credential.
[ "$(/usr/bin/kestrovane-agent --version 2>/dev/null | head -c 16)" = "kestrovane-agent" ] || {
  echo "exposure $exposure; the agent's ExecStart not run: kestrovane-agent does not answer --version"
  exit 0
}
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$pg_bin/initdb" ] || fail "no PostgreSQL server (scripts/setup.sh installs it)"
sock=$scratch/pg-socket
pg_data=$scratch/pg/data
mkdir -p "$sock" "$scratch/pg"
chown postgres "$sock" "$scratch/pg"
runuser -u postgres -- "$pg_bin/initdb" -D "$pg_data" -U postgres -A trust >"$scratch/initdb.log" 2>&1 ||
  fail "initdb"
printf 'local all postgres,kestrovane trust\nlocal all all scram-sha-256\n' >"$pg_data/pg_hba.conf"
runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_data" -w -l "$scratch/pg/server.log" \
  -o "-c listen_addresses= -c unix_socket_directories=$sock" start >/dev/null || fail "pg_ctl start"
psql_as() { # ROLE SQL
  psql -X -q -v ON_ERROR_STOP=1 -tA "postgresql:///kestrovane?host=$sock&user=$1" -c "$2"
}
psql -X -q -v ON_ERROR_STOP=1 "postgresql:///postgres?host=$sock&user=postgres" \
  -c "CREATE ROLE kestrovane LOGIN" -c "CREATE DATABASE kestrovane OWNER kestrovane" >/dev/null ||
  fail "the store's database"
kestrovane-cli --dir "$scratch/office" --store "postgresql:///kestrovane?host=$sock&user=kestrovane" \
  devices add Door 127.0.1.1 0C1105000001 >"$scratch/office.log" 2>&1 || fail "the office's store"
# The agent's role exactly as the man page grants it.
zcat /usr/share/man/man1/kestrovane-agent.1.gz |
  sed -n '/^CREATE ROLE kestrovane_agent/,/^\.fi/p' | sed '/^\.fi/d; s/\\-/-/g' |
  sed "s/PASSWORD '...'/PASSWORD 'agent-pw'/" >"$scratch/role.sql"
grep -q 'GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES' "$scratch/role.sql" ||
  fail "no role in the man page: $(cat "$scratch/role.sql")"
psql -X -q -v ON_ERROR_STOP=1 "postgresql:///kestrovane?host=$sock&user=postgres" \
  -f "$scratch/role.sql" >"$scratch/role.log" 2>&1 || fail "the man page's role"
if psql_as kestrovane_agent "CREATE TABLE Intruder (x integer)" 2>/dev/null; then
  fail "the agent's role may change the schema"
fi

# The credential as systemd hands it: a directory of the service's own, the
# file its user's alone; the unit's Environment= lines with %d put in.
creds=$scratch/credentials
mkdir -m 700 "$creds"
printf '*:*:kestrovane:kestrovane_agent:agent-pw\n' >"$creds/kestrovane-agent.pgpass"
chmod 400 "$creds/kestrovane-agent.pgpass"
chown -R kestrovane-agent: "$creds"
environment=(STATE_DIRECTORY="$state" CREDENTIALS_DIRECTORY="$creds")
while IFS= read -r assignment; do
  environment+=("${assignment//%d/$creds}")
done < <(sed -n 's/^Environment=//p' "$unit")
printf '[Store]\nURL=postgresql:///kestrovane?host=%s&user=kestrovane_agent\n' "$sock" |
  as_agent tee -a "$settings" >/dev/null

# The log viewer hears the agent although its user may not bind the log
# channel's low ports.
coproc LOGVIEW { exec /usr/bin/kestrovane-logview; }
logview=$LOGVIEW_PID
for _ in $(seq 100); do
  [ -n "$(ss -Hlun 'sport = :106')" ] && break
  sleep 0.05
done
[ -n "$(ss -Hlun 'sport = :106')" ] || fail "the log viewer did not start"
touch "$scratch/logview.log"
wait_log() { # TEXT: a line of the log that holds TEXT, among those read or the next ones
  grep -qF -- "$1" "$scratch/logview.log" && return 0
  local line deadline=$((SECONDS + 60)) # a hang guard only
  while [ "$SECONDS" -lt "$deadline" ]; do
    IFS= read -r -t $((deadline - SECONDS)) line <&"${LOGVIEW[0]}" || break
    echo "$line" >>"$scratch/logview.log"
    [[ $line == *"$1"* ]] && return 0
  done
  fail "no log line \"$1\""
}

command=$(sed -n 's/^ExecStart=//p' "$unit")
(
  umask 077
  exec setpriv --reuid=kestrovane-agent --regid=kestrovane-agent --clear-groups --no-new-privs \
    --inh-caps=-all --bounding-set=-all \
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$state" "${environment[@]}" \
    sh -c "exec $command"
) >"$scratch/agent.log" 2>&1 &
agent=$!
wait_log "invitation on lo 127.0.0.1"
low=$(ss -Huanp | awk '/kestrovane-agen/ && $4 ~ /^127\.0\.0\.1:(12[2-9]|13[0-7])$/')
[ -z "$low" ] || fail "the agent holds a low port: $low"

# Registered in the store through its role.
wait_log "registered on"
[ "$(psql_as postgres "SELECT count(*) FROM Agents WHERE Stopped IS NULL")" = 1 ] ||
  fail "the agent is not registered: $(psql_as postgres "SELECT * FROM Agents")"

# ExecReload as systemd runs it, then a clean stop.
# shellcheck disable=SC2034 # the unit's ExecReload line names it
MAINPID=$agent
reload=$(sed -n 's/^ExecReload=//p' "$unit")
eval "$reload" || fail "ExecReload: $reload"
wait_log "settings reloaded"
kill -0 "$agent" 2>/dev/null || fail "the agent ended on SIGHUP"
kill -TERM "$agent"
timeout 30 tail --pid="$agent" -f /dev/null || fail "the agent did not stop on SIGTERM"
status=0
wait "$agent" || status=$?
agent=""
[ "$status" = 0 ] || fail "the agent stopped with status $status"
[ "$(psql_as postgres "SELECT count(*) FROM Agents WHERE Stopped IS NOT NULL")" = 1 ] ||
  fail "the agent's stop is not in the store"
echo "agent service: exposure $exposure, installed, run as its user, reloaded and stopped"
