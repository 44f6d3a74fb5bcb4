#!/usr/bin/env bash
# Screenshot of the settings editor for the README: builds TR441 and the simulator,
# starts the simulator on loopback, runs TR441 under a virtual display (Xvfb,
# 1366x768), opens Settings, reads the controller's settings ("read config") and
# turns to the Program page, all with the keyboard (xdotool), and saves
# docs/settings-editor.png (or $SCREENSHOT). BUILD_DIR names another build folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
SHOT="${SCREENSHOT:-$ROOT/docs/settings-editor.png}"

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

# The simulator on port 4000 of the first free loopback address from 127.0.0.20 on; sets ADDRESS.
for host in 20 21 22 23 24 25 26 27 28 29; do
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

# Settings of the program's own: nothing of the user's is read or changed.
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/QW" "$(dirname "$SHOT")"
printf '[General]\nComMode=0\nComPort=1\nServerName=%s\n' "$ADDRESS" >"$XDG_CONFIG_HOME/QW/TRM440.conf"
export ADDRESS SHOT BUILD
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    "$BUILD/tr441" "$ADDRESS" &
    APP=$!
    sleep 4
    xdotool search --sync --name "PC-Control TR441" windowfocus --sync
    xdotool key alt+s          # Settings
    sleep 0.5
    xdotool key alt+r          # read config
    sleep 1
    xdotool key alt+p ctrl+Tab ctrl+Tab   # into the Manual page, on to Program
    sleep 1
    import -window root png:- | convert - -trim +repage "$SHOT"
    kill "$APP"
    wait "$APP" 2>/dev/null || true
'
echo "screenshot: the settings editor saved to $SHOT"
