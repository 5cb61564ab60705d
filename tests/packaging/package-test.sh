#!/usr/bin/env bash
# package-test.sh BUILD_DIR VERSION EXECUTABLE...: builds the Debian package,
# unpacks it into a scratch root and checks what a user gets: the files, the
# desktop entry, the AppStream data, the man pages, the icons, lintian, the
# site agent's service, and the unpacked program's first start for a new user,
# also where it cannot write.
set -euo pipefail
build=$1
version=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/pkg/kestrovane_"$version"_*.deb) || fail "no package for $version"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends not taken from the linked libraries"

# check_documented PAGE EXECUTABLE [COMMAND...]: every option and command that
# --help lists is on the man page, down through the commands.
check_documented() {
  local page=$1 help item
  shift
  help=$("$@" --help) || fail "$* --help"
  for item in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "${item//-/\\-}" "$page" || fail "man page of $(basename "$1") lacks ${*:2} $item"
  done
  for item in $(sed -n '/^Subcommands:/,/^$/p' <<<"$help" | awk 'NR > 1 && NF {print $1}'); do
    local command="${*:2} $item"
    command=${command# }
    grep -qF -- "${command//-/\\-}" "$page" || fail "man page of $(basename "$1") lacks $command"
    check_documented "$page" "$@" "$item"
  done
}

# What the package holds.
share=$root/usr/share
for exe in "$@"; do
  [ -x "$root/usr/bin/$exe" ] || fail "usr/bin/$exe missing"
  page=$share/man/man1/$exe.1.gz
  gzip -t "$page" 2>/dev/null || fail "man page of $exe missing or broken"
  zcat "$page" | grep -q '^\.SH NAME' || fail "man page of $exe has no NAME section"
  zcat "$page" >"$scratch/page"
  check_documented "$scratch/page" "$root/usr/bin/$exe"
done
[ -f "$share/kestrovane/schema.sql" ] || fail "schema missing"
[ -f "$share/kestrovane/Resources/UI/Kestrovane.png" ] || fail "pictures missing"
desktop=$share/applications/org.kestrovane.Kestrovane.desktop
desktop-file-validate "$desktop" || fail "desktop entry"
grep -qx 'Exec=kestrovane' "$desktop" || fail "desktop entry does not start kestrovane"
appstreamcli validate --no-net "$share/metainfo/org.kestrovane.Kestrovane.metainfo.xml" ||
  fail "AppStream data"
for size in 16 24 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/kestrovane.png
  [ -f "$icon" ] || fail "icon $size missing"
  # The PNG header holds width and height as big-endian 32-bit numbers at byte 16.
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$icon")
  [ $(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4)) -eq "$size" ] &&
    [ $(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4)) -eq "$size" ] || fail "icon $size has another size"
done
grep -qx 'ports=8501/tcp' "$root/etc/ufw/applications.d/kestrovane" || fail "ufw profile missing"
grep -q '<port protocol="tcp" port="8501"/>' "$root/usr/lib/firewalld/services/kestrovane.xml" ||
  fail "firewalld service missing"
dpkg-deb -I "$deb" conffiles | grep -qx /etc/ufw/applications.d/kestrovane ||
  fail "the ufw profile is not a conffile"
lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian"; }

# The site agent's system service, as the package installs it.
if [[ " $* " == *" kestrovane-agent "* ]]; then
  unshare --mount --propagation private \
    bash "$(dirname "$0")/agent-service-test.sh" "$deb" "$root" || fail "the agent's service"
fi

# First start of the unpacked program for a new user: the per-user folder is
# made whole from the unpacked shared files, and the program stays up.
home=$scratch/home
mkdir -p "$home"
HOME=$home XDG_DATA_HOME=$home/data "$root/usr/bin/kestrovane" >"$scratch/start.log" 2>&1 &
program=$!
folder=$home/data/Kestrovane
for _ in $(seq 150); do
  [ -f "$folder/DB/Kestrovane.db" ] && break
  kill -0 "$program" 2>/dev/null || { cat "$scratch/start.log"; fail "program ended at first start"; }
  sleep 0.1
done
sleep 2
kill -0 "$program" 2>/dev/null || { cat "$scratch/start.log"; fail "program did not stay up"; }
kill "$program"
wait "$program" || true
for part in DB/Kestrovane.db config Devices/UpdateTo Devices/UpdateFrom Resources/UI/Kestrovane.png; do
  [ -e "$folder/$part" ] || fail "per-user folder lacks $part"
done
sqlite3 "$folder/DB/Kestrovane.db" .tables | grep -qw Devices || fail "database has no device table"

# The German translation is installed and followed: the command line on the
# folder just made answers a bad MAC in German, and in English without LANGUAGE.
[ -f "$share/kestrovane/translations/kestrovane_de.qm" ] || fail "German translation missing"
bad_mac() {
  HOME=$home XDG_DATA_HOME=$home/data LC_ALL=C.UTF-8 LANGUAGE=$1 \
    "$root/usr/bin/kestrovane-cli" devices add Hall 127.0.0.9 0C11 2>&1 || true
}
[ "$(bad_mac de)" = "kestrovane-cli: Ungültige MAC-Adresse." ] || fail "not German: $(bad_mac de)"
[ "$(bad_mac '')" = "kestrovane-cli: Invalid MAC address." ] || fail "not English: $(bad_mac '')"
[ "$(ls -A "$home/data")" = "Kestrovane" ] || fail "left beside the folder: $(ls -A "$home/data")"

# Folders that cannot be used: one message, status 1, nothing made or changed.
expect_refused() { # WHAT STATUS_AND_MESSAGE_FILE
  local status
  status=$(head -n1 "$2")
  [ "$status" = 1 ] || { cat "$2"; fail "$1: status $status"; }
  grep -q '^kestrovane: Cannot use the program folder ' "$2" || { cat "$2"; fail "$1: no message"; }
}
mkdir -p "$scratch/notes"
echo keep >"$scratch/notes/list.txt"
{
  status=0
  HOME=$home timeout 20 "$root/usr/bin/kestrovane" --dir "$scratch/notes" 2>"$scratch/err" || status=$?
  echo "$status"
  cat "$scratch/err"
} >"$scratch/notes.result"
expect_refused "a folder of other files" "$scratch/notes.result"
[ "$(ls -A "$scratch/notes")" = "list.txt" ] || fail "a folder of other files was changed"

# A folder holding only its prepared settings (a service's directory) is laid
# out around them, and nothing of the making is left beside them.
mkdir -p "$scratch/prepared/config"
printf '[Network]\nInterfaces=lo\n' >"$scratch/prepared/config/Setting.ini"
HOME=$home "$root/usr/bin/kestrovane-cli" --dir "$scratch/prepared" devices list >/dev/null \
  2>"$scratch/err" || fail "a folder with prepared settings: $(cat "$scratch/err")"
[ -f "$scratch/prepared/DB/Kestrovane.db" ] || fail "the prepared folder was not laid out"
grep -qx 'Interfaces=lo' "$scratch/prepared/config/Setting.ini" || fail "the prepared settings were lost"
[ "$(ls -A "$scratch/prepared" | tr '\n' ' ')" = "DB Devices Resources config " ] ||
  fail "the prepared folder holds: $(ls -A "$scratch/prepared")"
[ "$(stat -c %a "$scratch/prepared")" = 700 ] || fail "the prepared folder is not private"

# A read-only file system stops root as well as a user.
ro=$scratch/readonly
mkdir -p "$ro"
unshare --mount bash -c '
  mount -t tmpfs -o ro tmpfs "$1"
  status=0
  HOME=$2 XDG_DATA_HOME=$1 timeout 20 "$3" 2>"$4" || status=$?
  echo "$status"
  cat "$4"
  echo "left: $(ls -A "$1")"
' _ "$ro" "$home" "$root/usr/bin/kestrovane" "$scratch/err" >"$scratch/ro.result"
expect_refused "a read-only XDG_DATA_HOME" "$scratch/ro.result"
grep -qx 'left: ' "$scratch/ro.result" || { cat "$scratch/ro.result"; fail "something was made"; }
echo "package $(basename "$deb"): files, entries, icons, lintian, translations and first start checked"
