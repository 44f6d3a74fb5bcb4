#!/usr/bin/env bash
# The demo: starts the controller simulator on loopback and opens TR441 connected
# to it over TCP.
#
#   bash scripts/demo.sh              build what is needed in the build folder, then run
#   bash scripts/demo.sh --no-build   run the programs of the build folder as they are
#   bash scripts/demo.sh --installed  run the installed programs (the .deb: tr441,
#                                     trm440-sim and trmctl on the PATH); nothing is built
#
# Without an option a build folder that is already configured (build/, or
# DEMO_BUILD_DIR, also one of another checkout) is reused: only what changed is
# built. A fresh one is configured after the packages the build needs are
# installed.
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
# $DEMO_SCREENSHOT, by default main-window.png in the folder demo/ of the build
# folder (of the current folder with --installed).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DEMO_BUILD_DIR:-$ROOT/build}"
mode=build
case "${1:-}" in
    "") ;;
    --installed) mode=installed ;;
    --no-build) mode=as-is ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown option \"$1\" (--installed, --no-build or none)" >&2; exit 2 ;;
esac

source "$ROOT/scripts/lib/simulator.sh"
case $mode in
    installed)
        for program in tr441 trm440-sim trmctl; do
            command -v "$program" >/dev/null \
                || { echo "demo: $program is not installed (apt-get install ./trm440_1.22_amd64.deb)" >&2; exit 1; }
        done
        TR441=$(command -v tr441) SIM=$(command -v trm440-sim) TRMCTL=$(command -v trmctl)
        SHOT="${DEMO_SCREENSHOT:-$PWD/demo/main-window.png}"
        ;;
    as-is|build)
        if [ "$mode" = build ]; then
            if [ -f "$BUILD/CMakeCache.txt" ]; then
                echo "demo: reusing the build in $BUILD"
                cmake --build "$BUILD" -j2 --target tr441 trm440-sim trmctl
            else
                build_programs -DCMAKE_BUILD_TYPE=RelWithDebInfo
            fi
        fi
        TR441="$BUILD/tr441" SIM="$BUILD/trm440-sim" TRMCTL="$BUILD/trmctl"
        for program in "$TR441" "$SIM" "$TRMCTL"; do
            [ -x "$program" ] || { echo "demo: $program is not built" >&2; exit 1; }
        done
        SHOT="${DEMO_SCREENSHOT:-$BUILD/demo/main-window.png}"
        ;;
esac

start_simulator 1 9 tcp
echo "simulator: $(cat "$WORK/sim.out")"
# The controller pumps down, so the live view opens on a falling curve.
TRMCTL_PASSWORD=1234 "$TRMCTL" mode 1 --host "$ADDRESS"

# The program's own settings: the link it used last is this simulator.
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/QW"
printf '[General]\nComMode=0\nComPort=1\nServerName=%s\n' "$ADDRESS" >"$XDG_CONFIG_HOME/QW/TRM440.conf"

if [ -n "${DISPLAY:-}" ]; then
    echo "demo: opening TR441 connected to $ADDRESS; close its window to end the demo"
    "$TR441" "$ADDRESS"
    exit 0
fi

for tool in xvfb-run import convert; do
    command -v "$tool" >/dev/null \
        || { echo "demo: no display, and $tool for a virtual one is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
echo "demo: no display (\$DISPLAY is empty): running TR441 under a virtual display (Xvfb)"
mkdir -p "$(dirname "$SHOT")"
export ADDRESS SHOT TR441
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$TR441" "$ADDRESS" &
    APP=$!
    sleep 15
    # The window is the only thing on the black root window: trim to it.
    import -window root png:- | convert - -trim +repage "$SHOT"
    kill "$APP"
    wait "$APP" 2>/dev/null || true
'
echo "demo: screenshot of the main window saved to $SHOT"
