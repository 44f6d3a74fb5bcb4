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

source "$ROOT/scripts/lib/simulator.sh"
build_programs

start_simulator 20 29 tcp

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
