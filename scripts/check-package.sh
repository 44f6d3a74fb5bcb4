#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks its file list, unpacks it
# into a scratch root and runs the installed programs there: the simulator and
# trmctl, which must find the installed site configuration to grant a level.
#   bash scripts/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root_dir=$(cd "$(dirname "$0")/.." && pwd)

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/trm440_*.deb)
echo "== package $(basename "$deb")"

expected=(
  ./usr/bin/tr441 ./usr/bin/trm440 ./usr/bin/trmctl ./usr/bin/trm440-sim
  ./usr/share/trm440/trm440.ini
  ./usr/share/applications/tr441.desktop ./usr/share/applications/trm440.desktop
  ./usr/share/icons/hicolor/scalable/apps/trm440.svg
)
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$listing" || { echo "package lacks $file"; echo "$listing"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q libqt6core6 || { echo "package declares no Qt dependency"; exit 1; }

scratch=$(mktemp -d)
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
if grep -l -F "$root_dir" "$scratch"/usr/bin/*; then
  echo "an installed program holds the source tree's path"
  exit 1
fi

# The installed tools, with no site configuration but the installed one.
unset TRM440_CONFIG
port=$((20000 + RANDOM % 20000))
"$scratch/usr/bin/trm440-sim" --tcp-port "$port" --tcp-address 127.0.0.1 >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  "$scratch/usr/bin/trmctl" info --host 127.0.0.1 --tcp-port "$port" >/dev/null 2>&1 && break
  sleep 0.1
done
TRMCTL_PASSWORD=1234 "$scratch/usr/bin/trmctl" mode 1 --host 127.0.0.1 --tcp-port "$port"
"$scratch/usr/bin/trmctl" stop --host 127.0.0.1 --tcp-port "$port"
echo "package: installed programs run and read the installed site configuration"
