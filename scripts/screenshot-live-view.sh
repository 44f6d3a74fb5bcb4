#!/usr/bin/env bash
# Screenshots of the live measurement view for the README: builds TR441 and the
# simulator, starts the simulator on loopback, runs TR441 under a virtual display
# (Xvfb, 1366x768) and saves docs/live-view.png after the live curve has run for
# a while of pumping down. BUILD_DIR names another build folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
LIVE="$ROOT/docs/live-view.png"

source "$ROOT/scripts/lib/simulator.sh"
build_programs
start_simulator 30 39 tcp
# The controller pumps down from the start, so the chart shows a falling curve.
TRMCTL_PASSWORD=1234 "$BUILD/trmctl" mode 1 --host "$ADDRESS"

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
    sleep 12
    import -window root png:- | convert - -trim +repage "$LIVE"
    kill "$APP"
    wait "$APP" 2>/dev/null || true
'
echo "screenshot: the live view saved to $LIVE"
