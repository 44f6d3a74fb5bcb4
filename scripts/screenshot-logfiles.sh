#!/usr/bin/env bash
# Screenshot of the log files view: starts the simulator on loopback (with its
# log files of earlier runs), opens TR441 connected to it under a virtual display,
# chooses "Log Files" with its access key (Alt+L) and saves the window to
# docs/log-files.png (or $SHOT). BUILD names the build folder (default build/).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
SHOT="${SHOT:-$ROOT/docs/log-files.png}"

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

for host in 1 2 3 4 5 6 7 8 9; do
    ADDRESS="127.0.0.$host"
    "$BUILD/trm440-sim" --tcp-address "$ADDRESS" --tcp-port 4000 >"$WORK/sim.out" 2>"$WORK/sim.err" &
    SIM_PID=$!
    for _ in $(seq 50); do
        grep -q "^tcp: " "$WORK/sim.out" && break 2
        kill -0 "$SIM_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
done
[ -n "$SIM_PID" ] || { echo "screenshot: no loopback address with a free port 4000" >&2; exit 1; }

export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/QW"
printf '[General]\nComMode=0\nComPort=1\nServerName=%s\n' "$ADDRESS" >"$XDG_CONFIG_HOME/QW/TRM440.conf"

mkdir -p "$(dirname "$SHOT")"
export ADDRESS SHOT BUILD
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    "$BUILD/tr441" "$ADDRESS" &
    APP=$!
    sleep 4
    WINDOW=$(xdotool search --sync --name "PC-Control TR441" | head -1)
    xdotool windowfocus --sync "$WINDOW"
    xdotool key --window "$WINDOW" alt+l
    sleep 2
    import -window root png:- | convert - -trim +repage "$SHOT"
    kill "$APP"
    wait "$APP" 2>/dev/null || true
'
echo "screenshot: log files view saved to $SHOT"
