#!/usr/bin/env bash
# Screenshot of the log files view: starts the simulator on loopback (with its
# log files of earlier runs), opens TR441 connected to it under a virtual display,
# chooses "Log Files" with its access key (Alt+L) and saves the window to
# docs/log-files.png (or $SHOT). BUILD names the build folder (default build/).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
SHOT="${SHOT:-$ROOT/docs/log-files.png}"

source "$ROOT/scripts/lib/simulator.sh"
build_programs

start_simulator 1 9 tcp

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
