#!/usr/bin/env bash
# Installs every package the build, the tests, the benchmarks and the demo need
# on a fresh Debian or Ubuntu machine. Safe to run again: apt-get skips what is there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config dpkg-dev file
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev
  libgl1-mesa-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-dev
  xvfb xauth x11-apps imagemagick xdotool
  iproute2 socat srecord binutils poppler-utils man-db lintian
  libqcustomplot-dev
  libmosquitto-dev mosquitto mosquitto-clients openssl
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The MQTT tests start their own broker on 127.0.0.1. The broker package's system
# service is not wanted on a build machine: it is kept from starting while the
# packages install (policy-rc.d, unless the machine has its own) and disabled.
holding_services=""
if [[ " ${missing[*]} " == *" mosquitto "* ]] && [ ! -e /usr/sbin/policy-rc.d ]; then
  holding_services=1
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ -n "$holding_services" ]; then
  $SUDO rm -f /usr/sbin/policy-rc.d
  if command -v systemctl >/dev/null; then
    $SUDO systemctl disable mosquitto.service >/dev/null 2>&1 || true
  fi
fi

# The locale tests run under a comma locale; Debian ships the locale data but
# builds only the locales it is told to.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
