#!/usr/bin/env bash
# Screenshots of the live measurement view for the README: builds TR441 and the
# simulator, starts the simulator on loopback, runs TR441 under a virtual display
# (Xvfb, 1366x768) and saves docs/live-view.png after the live curve has run for
# a while after Pmin started the pump-down. BUILD_DIR names another build folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
LIVE="$ROOT/docs/live-view.png"

bash "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" -j2 tr441 trm440-sim

WORK="$(mktemp -d)"
SIM_PID=""
cleanup() {
    if [ -n "$SIM_PID" ]; then kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# The simulator on port 4000 of the first free loopback address from 127.0.0.30 on; sets ADDRESS.
for host in 30 31 32 33 34 35 36 37 38 39; do
    ADDRESS="127.0.0.$host"
    "$BUILD/trm440-sim" --tcp-address "$ADDRESS" --tcp-port 4000 >"$WORK/sim.out" 2>"$WORK/sim.err" &
    SIM_PID=$!
    for _ in $(seq 50); do
        grep -q "^tcp: " "$WORK/sim.out" && break
        kill -0 "$SIM_PID" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "^tcp: " "$WORK/sim.out" && break
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
done
if [ -z "$SIM_PID" ]; then
    echo "screenshot: no loopback address with a free port 4000 ($(cat "$WORK/sim.err"))" >&2
    exit 1
fi

export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/QW" "$ROOT/docs"
printf '[General]\nComMode=0\nComPort=1\nServerName=%s\n' "$ADDRESS" >"$XDG_CONFIG_HOME/QW/TRM440.conf"
export ADDRESS LIVE BUILD WORK
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    cd "$WORK"
    "$BUILD/tr441" "$ADDRESS" &
    APP=$!
    sleep 4
    xdotool search --sync --name "PC-Control TR441" windowfocus --sync
    xdotool key alt+n ctrl+a   # pressure 0..n: 1100, so atmospheric pressure shows
    xdotool type 1100
    xdotool key Return
    xdotool key alt+i          # Pmin: the controller pumps down
    sleep 25
    import -window root png:- | convert - -trim +repage "$LIVE"
    kill "$APP"
    wait "$APP" 2>/dev/null || true
'
echo "screenshot: the live view saved to $LIVE"
