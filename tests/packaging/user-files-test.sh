#!/usr/bin/env bash
# user-files-test.sh SOURCE_DIR SHARED_DIR CLI DEVSIM: what a user gets from the
# installed program, installed into a private /usr/local (this script runs in
# a mount namespace of its own): a fresh program directory private to its
# owner, the systemd user units (verified, and their commands run as the
# timers would run them, since no systemd runs here) and bash completion.
set -euo pipefail
src=$1
shared=$2
scratch=$(mktemp -d)
devsim_pid=
cleanup() {
  [ -z "$devsim_pid" ] || kill "$devsim_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mount -t tmpfs tmpfs /usr/local
mkdir -p /usr/local/bin /usr/local/share /usr/local/lib/systemd/user \
  /usr/local/share/bash-completion/completions
cp "$3" /usr/local/bin/kestrovane-cli
cp "$4" /usr/local/bin/kestrovane-devsim
cp -r "$shared" /usr/local/share/kestrovane
cp "$src"/packaging/systemd/kestrovane-{watch,expire}.* /usr/local/lib/systemd/user/
cp "$src/packaging/completion/kestrovane-cli" /usr/local/share/bash-completion/completions/
export PATH=/usr/local/bin:/usr/bin:/bin
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data XDG_RUNTIME_DIR=$scratch/run
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
folder=$XDG_DATA_HOME/Kestrovane
mac=0C1105000001

cards() { # CODE...: a card list file served by the simulated device
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<KeyData>'
    local id=1 code
    for code in "$@"; do
      echo "    <Key ID=\"$id\" Name=\"Holder $code\" Code=\"$code\" DoorNum=\"1\"/>"
      id=$((id + 1))
    done
    echo '</KeyData>'
  } >"$scratch/served.xml"
}
serve() {
  [ -z "$devsim_pid" ] || { kill "$devsim_pid"; wait "$devsim_pid" || true; }
  kestrovane-devsim --first-ip 127.0.1.1 --first-mac "$mac" --count 1 --cards "$scratch/served.xml" \
    --auth basic --user admin --password secret >"$scratch/devsim.out" 2>&1 &
  devsim_pid=$!
  for _ in $(seq 100); do
    grep -q '^ready' "$scratch/devsim.out" && return
    sleep 0.1
  done
  fail "devsim did not start: $(cat "$scratch/devsim.out")"
}
mode() { stat -c %a "$1"; }

# A fresh program directory, a password, a pull and a push.
kestrovane-cli devices add Door 127.0.1.1 "$mac" >/dev/null || fail "devices add"
printf 'secret\n' | kestrovane-cli settings auth --mode basic --user admin --password-stdin \
  >/dev/null || fail "settings auth"
cards AA BB
serve
kestrovane-cli pull Door >/dev/null || fail "pull"
kestrovane-cli push Door >/dev/null || fail "push"

for entry in ".:700" "DB:700" "config:700" "DB/Kestrovane.db:600" "config/Setting.ini:600" \
  "Devices/UpdateFrom/$mac:700" "Devices/UpdateFrom/$mac/$mac.xml:600" \
  "Devices/UpdateTo/$mac:700" "Devices/UpdateTo/$mac/$mac.xml:600"; do
  path=$folder/${entry%:*}
  [ -e "$path" ] || fail "$path was not made"
  [ "$(mode "$path")" = "${entry#*:}" ] || fail "$path has mode $(mode "$path"), not ${entry#*:}"
done

# The database's journal files exist while the program writes: a change held
# by the store's test hold (written, only its COMMIT left) shows them, and
# each is the owner's alone.
coproc HELD { KV_TEST_HOLD_BEFORE_COMMIT=1 kestrovane-cli cards add Door Held 4E1D 2>&1 >/dev/null; }
read -r -t 60 said <&"${HELD[0]}" || fail "the held change never said it was held"
[ "$said" = "holding before commit" ] || fail "the held change said: $said"
journals=0
for journal in "$folder"/DB/Kestrovane.db-*; do
  [ -e "$journal" ] || continue
  journals=$((journals + 1))
  [ "$(mode "$journal")" = 600 ] || fail "$journal has mode $(mode "$journal") while the program writes"
done
[ "$journals" -ge 2 ] || fail "no journal files while the program writes: $(ls -a "$folder/DB")"
eval "exec ${HELD[1]}>&-"
wait "$HELD_PID" || fail "the held change failed"
kestrovane-cli cards remove Door 4E1D >/dev/null || fail "cards remove"

# A database made readable by others is left so, and said once.
chmod 644 "$folder/DB/Kestrovane.db"
kestrovane-cli devices list >/dev/null 2>"$scratch/err" || fail "devices list"
[ "$(grep -c 'Kestrovane.db may be read by others' "$scratch/err")" = 1 ] ||
  fail "no single note of the open database: $(cat "$scratch/err")"
[ "$(mode "$folder/DB/Kestrovane.db")" = 644 ] || fail "the database's mode was changed"
chmod 600 "$folder/DB/Kestrovane.db"

# The units as systemd reads them.
units=/usr/local/lib/systemd/user
systemd-analyze verify --user --man=no "$units"/kestrovane-*.service "$units"/kestrovane-*.timer \
  >"$scratch/verify" 2>&1 || fail "systemd-analyze verify: $(cat "$scratch/verify")"
grep -q '^SuccessExitStatus=1$' "$units/kestrovane-watch.service" || fail "differences fail the watch"
if grep -q '^\[Install\]' "$units"/kestrovane-*.service; then fail "a service installs itself"; fi

# run_unit UNIT: its ExecStart as systemd would run it; prints the status.
run_unit() {
  local command
  command=$(sed -n 's/^ExecStart=//p' "$units/$1")
  local status=0
  eval "$command" >"$scratch/unit.out" 2>"$scratch/unit.err" || status=$?
  echo "$status"
}
store_rows() { kestrovane-cli --json cards list Door | grep -c '"Code"'; }

# The watch with the device in line with the store: a report, one line, status 0.
rows=$(store_rows)
status=$(run_unit kestrovane-watch.service)
[ "$status" = 0 ] || fail "watch status $status: $(cat "$scratch/unit.err")"
[ "$(wc -l <"$scratch/unit.out")" = 1 ] || fail "watch printed more than a line: $(cat "$scratch/unit.out")"
grep -q '^Watch .*1 devices: 1 done, 0 failed.* 0 differ from the store; report ' "$scratch/unit.out" ||
  fail "watch line: $(cat "$scratch/unit.out")"
first=$(ls "$folder"/Reports/watch-*.json)
[ "$(mode "$first")" = 600 ] || fail "report mode $(mode "$first")"
grep -q '"differs": false' "$first" || fail "first report: $(cat "$first")"

# The device's list changed behind the store's back: news, not a failure.
sleep 1
cards AA BB CC
serve
status=$(run_unit kestrovane-watch.service)
[ "$status" = 1 ] || fail "watch status $status after a change: $(cat "$scratch/unit.err")"
grep -q ' 1 differ from the store; report ' "$scratch/unit.out" || fail "line: $(cat "$scratch/unit.out")"
latest=$(ls "$folder"/Reports/watch-*.json | tail -n1)
[ "$latest" != "$first" ] || fail "no new report"
grep -q '"differs": true' "$latest" && grep -q '"differing": 1' "$latest" || fail "report: $(cat "$latest")"
grep -A3 '"onlyOnDevice"' "$latest" | grep -q '"Code": "CC"' || fail "report lacks the new card: $(cat "$latest")"
[ "$(store_rows)" = "$rows" ] || fail "the watch changed the store"

# The expiry, with a visitor's card past its end: its condition holds for this
# kestrovane-cli, and the run removes the card from the store and the device.
condition=$(sed -n "s/^ExecCondition=//p" "$units/kestrovane-expire.service")
eval "$condition" || fail "the expiry's condition does not hold: $condition"
past=$(date -d '-1 hour' +%Y-%m-%dT%H:%M)
kestrovane-cli cards add Door Visitor 0E1D --until "$past" >/dev/null || fail "cards add --until"
kestrovane-cli push Door >/dev/null || fail "push with the visitor"
kestrovane-cli --json cards list Door | grep -q '"Code": "0E1D"' || fail "the visitor's card is not stored"
status=$(run_unit kestrovane-expire.service)
[ "$status" = 0 ] || fail "expiry status $status: $(cat "$scratch/unit.err")"
if kestrovane-cli --json cards list Door | grep -q '"Code": "0E1D"'; then
  fail "the expired card is still stored: $(cat "$scratch/unit.out")"
fi
[ "$(store_rows)" = "$rows" ] || fail "the expiry removed more than the expired card"
kestrovane-cli diff Door >"$scratch/diff.out" 2>&1 ||
  fail "the device's list is not the store's after the expiry: $(cat "$scratch/diff.out")"

# Completion: commands, options and the stored devices' names.
kestrovane-cli devices add "Back Door" 127.0.1.2 0C1105000002 >/dev/null || fail "devices add"
complete_line() { # WORD...: what completing the last word offers, one a line
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source /usr/local/share/bash-completion/completions/kestrovane-cli
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _kestrovane_cli
    printf "%s\n" "${COMPREPLY[@]}"' _ "$@"
}
[ "$(complete_line kestrovane-cli de)" = devices ] || fail "command: $(complete_line kestrovane-cli de)"
complete_line kestrovane-cli devices modify Door --h | grep -qx -- --https || fail "option --https"
complete_line kestrovane-cli devices t | grep -qx trust || fail "devices trust"
offered=$(complete_line kestrovane-cli pull "")
grep -qx 'Door' <<<"$offered" && grep -q '^Back.Door$' <<<"$offered" ||
  fail "device names: $offered"
echo "program directory private, units verified and run, completion offered"
