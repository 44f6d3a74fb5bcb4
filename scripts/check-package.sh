#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks its file list and its
# conffiles, runs lintian on it (when lintian is installed: scripts/install-deps.sh
# installs it), unpacks it into a scratch root and runs the installed programs
# there: the simulator and trmctl, which must find the installed site configuration
# to grant a level, also at the place of earlier packages.
#   bash scripts/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root_dir=$(cd "$(dirname "$0")/.." && pwd)

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/trm440_*.deb)
echo "== package $(basename "$deb")"

expected=(
  ./usr/bin/tr441 ./usr/bin/trm440 ./usr/bin/trmctl ./usr/bin/trm440-sim ./usr/bin/trm440-mqtt
  ./etc/trm440/trm440.ini ./etc/trm440/trm440-mqtt.ini
  ./usr/share/doc/trm440/copyright ./usr/share/doc/trm440/changelog.gz
  ./usr/share/applications/tr441.desktop ./usr/share/applications/trm440.desktop
  ./usr/share/icons/hicolor/scalable/apps/trm440.svg
  ./usr/share/man/man1/tr441.1.gz ./usr/share/man/man1/trm440.1.gz ./usr/share/man/man1/trmctl.1.gz
  ./usr/share/man/man1/trm440-sim.1.gz ./usr/share/man/man1/trm440-mqtt.1.gz
  ./usr/lib/systemd/system/trm440-mqtt.service
  ./usr/share/bash-completion/completions/trmctl
)
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$listing" || { echo "package lacks $file"; echo "$listing"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q libqt6core6 || { echo "package declares no Qt dependency"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libmosquitto1 || { echo "package declares no MQTT client library"; exit 1; }
# The package leaves its service disabled: no maintainer script enables or starts it.
if dpkg-deb -I "$deb" | grep -q postinst; then
  echo "the package runs a postinst script; the MQTT service must stay disabled"; exit 1
fi
# The configuration under /etc survives upgrades with its local edits.
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)
for file in /etc/trm440/trm440.ini /etc/trm440/trm440-mqtt.ini; do
  grep -qxF "$file" <<<"$conffiles" || { echo "$file is no conffile"; exit 1; }
done
# Debian's own package check. Informational tags are shown but do not fail the check.
if command -v lintian >/dev/null; then
  echo "== lintian"
  lintian --allow-root --fail-on error,warning "$deb"
else
  echo "lintian is not installed (scripts/install-deps.sh installs it): package not linted"
fi

scratch=$(mktemp -d)
sim_pid=""
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
if grep -l -F "$root_dir" "$scratch"/usr/bin/*; then
  echo "an installed program holds the source tree's path"
  exit 1
fi

# Every installed program answers --version without a display or a controller.
for program in tr441 trm440 trmctl trm440-sim trm440-mqtt; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$scratch/usr/bin/$program" --version >/dev/null \
    || { echo "$program --version failed"; exit 1; }
done
# The service links no GUI library.
if ldd "$scratch/usr/bin/trm440-mqtt" | grep -E 'libQt6(Widgets|Gui|PrintSupport|UiTools|DBus|OpenGL)'; then
  echo "trm440-mqtt loads a GUI library"; exit 1
fi
# The man pages render, the alias page through its target; trmctl's names the service's.
MANPATH="$scratch/usr/share/man" man -P cat trm440 2>&1 | grep -q '^TR441(1)' \
  || { echo "man trm440 does not show the page of tr441"; exit 1; }
MANPATH="$scratch/usr/share/man" man -P cat trmctl 2>/dev/null | sed -n '/^SEE ALSO/,$p' | grep -q 'trm440-mqtt(1)' \
  || { echo "man trmctl does not name trm440-mqtt(1) under SEE ALSO"; exit 1; }
for page in "$scratch"/usr/share/man/man1/*.1.gz; do
  warnings=$(cd "$scratch/usr/share/man" && man --warnings -l -P cat "man1/$(basename "$page")" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "man $page: $warnings"; exit 1; }
done
bash -c "source '$scratch/usr/share/bash-completion/completions/trmctl' && complete -p trmctl" >/dev/null \
  || { echo "the completion does not load"; exit 1; }

# The installed tools, with no site configuration but the installed one.
unset TRM440_CONFIG
port=$((20000 + RANDOM % 20000))
"$scratch/usr/bin/trm440-sim" --tcp-port "$port" --tcp-address 127.0.0.1 --udp-address off >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  "$scratch/usr/bin/trmctl" info --host 127.0.0.1 --tcp-port "$port" >/dev/null 2>&1 && break
  sleep 0.1
done
TRMCTL_PASSWORD=1234 "$scratch/usr/bin/trmctl" mode 1 --host 127.0.0.1 --tcp-port "$port"
"$scratch/usr/bin/trmctl" stop --host 127.0.0.1 --tcp-port "$port"
# The service, without --config, reads its file beside the site configuration in /etc:
# the installed example configures no controller, so the service says so and ends with 2.
mqtt_status=0
mqtt_err=$("$scratch/usr/bin/trm440-mqtt" 2>&1) || mqtt_status=$?
[ "$mqtt_status" -eq 2 ] \
  || { echo "trm440-mqtt on the installed example ended with status $mqtt_status, not 2: $mqtt_err"; exit 1; }
grep -qF "$scratch/etc/trm440/trm440-mqtt.ini: no [controller" <<<"$mqtt_err" \
  || { echo "trm440-mqtt does not read /etc/trm440/trm440-mqtt.ini, or polls its example: $mqtt_err"; exit 1; }
# A site configuration left where earlier packages kept it is still read.
mkdir -p "$scratch/usr/share/trm440"
mv "$scratch/etc/trm440/trm440.ini" "$scratch/usr/share/trm440/trm440.ini"
TRMCTL_PASSWORD=1234 "$scratch/usr/bin/trmctl" mode 1 --host 127.0.0.1 --tcp-port "$port"
"$scratch/usr/bin/trmctl" stop --host 127.0.0.1 --tcp-port "$port"
echo "package: installed programs run and read the installed site configuration, in /etc or the old place"
