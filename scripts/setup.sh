#!/usr/bin/env bash
# Installs what the build needs (once), configures and builds the program
# and lays out its program directory under build/Kestrovane/.
# Re-runnable: packages already present and an up-to-date build cost seconds.
# KV_BUILD_DIR picks another build folder, KV_SANITIZE=address|thread a
# sanitizer build there (scripts/test.sh --asan / --tsan).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD_DIR:-$here/build}

pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libsqlite3-dev sqlite3
      libcurl4-openssl-dev libssl-dev openssl libtinyxml2-dev libpugixml-dev libgtest-dev libgmock-dev
      libcpp-httplib-dev fonts-liberation fonts-wqy-microhei iproute2 util-linux tcpdump
      libcli11-dev libcsv-dev libpcsclite-dev pcscd vsmartcard-vpcd curl xsltproc
      libpq-dev postgresql-15
      clang libclang-rt-14-dev clang-format hyperfine
      dpkg-dev fakeroot lintian desktop-file-utils appstream systemd
      libsecret-1-dev gnome-keyring libsecret-tools dbus bash-completion weston qt6-wayland
      qt6-tools-dev qt6-l10n-tools qt6-translations-l10n python3
      xvfb at-spi2-core python3-pyatspi)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  # The tests start PostgreSQL servers of their own; the package is not to make
  # and start a system one.
  if printf '%s\n' "${missing[@]}" | grep -qx 'postgresql-15' &&
     [ ! -e /etc/postgresql-common/createcluster.conf ]; then
    "${as_root[@]}" mkdir -p /etc/postgresql-common
    echo 'create_main_cluster = false' | "${as_root[@]}" tee /etc/postgresql-common/createcluster.conf >/dev/null
  fi
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKV_SANITIZE="${KV_SANITIZE:-}"
fi
cmake --build "$build"
