#!/usr/bin/env bash
# The demo: builds the program and the controller simulator, starts the simulator
# on loopback and opens TR441 connected to it over TCP.
#
# The simulator starts pumping down (manual mode), so the live view opens on a
# falling curve. The program always connects to TCP port 4000, so the simulator listens on port
# 4000 of a loopback address: 127.0.0.1, or the next of 127.0.0.2 ... 127.0.0.9
# whose port 4000 is free. The program gets that address as its command-line
# argument (a server name) and runs with settings of its own (a temporary
# configuration folder), so the demo leaves the user's stored link choice alone.
#
# Without a display ($DISPLAY empty) it says so, runs under a virtual display
# (Xvfb), saves a screenshot of the main window and ends. The screenshot goes to
# $DEMO_SCREENSHOT, by default build/demo/main-window.png. DEMO_BUILD_DIR names
# another build folder than build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DEMO_BUILD_DIR:-$ROOT/build}"
SHOT="${DEMO_SCREENSHOT:-$BUILD/demo/main-window.png}"

source "$ROOT/scripts/lib/simulator.sh"
build_programs -DCMAKE_BUILD_TYPE=RelWithDebInfo

start_simulator 1 9 tcp
echo "simulator: $(cat "$WORK/sim.out")"
# The controller pumps down, so the live view opens on a falling curve.
TRMCTL_PASSWORD=1234 "$BUILD/trmctl" mode 1 --host "$ADDRESS"

# The program's own settings: the link it used last is this simulator.
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/QW"
printf '[General]\nComMode=0\nComPort=1\nServerName=%s\n' "$ADDRESS" >"$XDG_CONFIG_HOME/QW/TRM440.conf"

if [ -n "${DISPLAY:-}" ]; then
    echo "demo: opening TR441 connected to $ADDRESS; close its window to end the demo"
    "$BUILD/tr441" "$ADDRESS"
    exit 0
fi

echo "demo: no display (\$DISPLAY is empty): running TR441 under a virtual display (Xvfb)"
mkdir -p "$(dirname "$SHOT")"
export ADDRESS SHOT BUILD
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$BUILD/tr441" "$ADDRESS" &
    APP=$!
    sleep 15
    # The window is the only thing on the black root window: trim to it.
    import -window root png:- | convert - -trim +repage "$SHOT"
    kill "$APP"
    wait "$APP" 2>/dev/null || true
'
echo "demo: screenshot of the main window saved to $SHOT"
