#!/usr/bin/env bash
# Screenshot of the communication settings pop-up with a controller found, for the
# README: builds the program and the simulator, starts the simulator on a loopback
# address (TCP and discovery on port 4000), runs TR441 under a virtual display with
# settings of its own that ask that address directly when searching, opens
# Communication settings, presses Search and saves the pop-up.
#
# Nothing is broadcast: TRM440_LOCAL_ADDRESSES is empty, so the search only asks
# the simulator's address. The picture goes to $SHOT_FILE, by default
# docs/communication-settings.png. DEMO_BUILD_DIR names another build folder than build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DEMO_BUILD_DIR:-$ROOT/build}"
SHOT="${SHOT_FILE:-$ROOT/docs/communication-settings.png}"

source "$ROOT/scripts/lib/simulator.sh"
build_programs

# The first of 127.0.0.2 ... 127.0.0.9 whose TCP and UDP port 4000 are free.
start_simulator 2 9 udp --udp-address @ADDRESS --udp-name "TR441 bench 2"

export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/QW"
printf '[General]\nComMode=0\nComPort=1\nServerName=%s\nSearchAddresses=%s\n' "$ADDRESS" "$ADDRESS" \
    >"$XDG_CONFIG_HOME/QW/TRM440.conf"
export TRM440_LOCAL_ADDRESSES=""

mkdir -p "$(dirname "$SHOT")"
export ADDRESS SHOT BUILD
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -e
    "$BUILD/tr441" "$ADDRESS" &
    APP=$!
    sleep 4
    # Alt alone opens the menu bar at its first menu; Left wraps to the last one,
    # Record, and a second Left reaches "Communication settings", which Return chooses.
    MAIN=$(xdotool search --sync --name "PC-Control TR441" | head -1)
    xdotool windowfocus --sync "$MAIN" key Alt
    sleep 0.3
    xdotool key Left Left Return
    POPUP=$(xdotool search --sync --name "^Communication settings$" | head -1)
    xdotool windowfocus --sync "$POPUP" key alt+s
    sleep 1
    import -window "$POPUP" "$SHOT"
    kill "$APP"
    wait "$APP" 2>/dev/null || true
'
echo "screenshot: the communication settings pop-up saved to $SHOT"
