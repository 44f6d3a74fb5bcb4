#!/usr/bin/env bash
# The screenshot of the firmware update pop-up during a write (docs/firmware-update.png):
# the simulator serves a pseudo-terminal paced at 38400 baud, TR441 opens it as COM5
# under a virtual display, and the keyboard opens File > Firmware update, selects a
# firmware file and presses Write; the pop-up is captured while the blocks go out.
#
# UPDATE_SCREENSHOT names another file; DEMO_BUILD_DIR another build folder than build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DEMO_BUILD_DIR:-$ROOT/build}"
SHOT="${UPDATE_SCREENSHOT:-$ROOT/docs/firmware-update.png}"

for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "update-screenshot: $tool is needed (scripts/install-deps.sh)" >&2; exit 1; }
done
source "$ROOT/scripts/lib/simulator.sh"
ninja -C "$BUILD" -j2 tr441 trm440-sim

# 64 KiB of firmware as S3 records of 32 bytes.
FIRMWARE="$WORK/firmware.hex"
awk 'BEGIN {
    for (at = 0; at < 65536; at += 32) {
        address = 134348800 + at; sum = 37; line = "S325"
        for (i = 3; i >= 0; i--) { b = int(address / 256 ^ i) % 256; sum += b; line = line sprintf("%02X", b) }
        for (i = 0; i < 32; i++) { b = (at + i) * 13 % 251; sum += b; line = line sprintf("%02X", b) }
        print line sprintf("%02X", 255 - sum % 256)
    }
}' >"$FIRMWARE"

"$BUILD/trm440-sim" --no-tcp --serial-link "$WORK/tty" --baud 38400 --restart-time 0.5 \
    >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
for _ in $(seq 50); do [ -e "$WORK/tty" ] && break; sleep 0.1; done
[ -e "$WORK/tty" ] || { echo "update-screenshot: the simulator did not start: $(cat "$WORK/sim.err")" >&2; exit 1; }

export XDG_CONFIG_HOME="$WORK/config" TRM440_COM5="$WORK/tty"
mkdir -p "$XDG_CONFIG_HOME/QW" "$(dirname "$SHOT")"
printf '[General]\nComMode=1\nComPort=5\n' >"$XDG_CONFIG_HOME/QW/TRM440.conf"
export BUILD SHOT FIRMWARE
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$BUILD/tr441" 5 &
    APP=$!
    sleep 4
    main=$(xdotool search --sync --name "PC-Control TR441" | head -1)
    xdotool windowfocus --sync "$main" key alt+f sleep 0.5 key u sleep 1
    popup=$(xdotool search --sync --name "Firmware update" | head -1)
    xdotool windowfocus --sync "$popup" key alt+s sleep 1
    dialog=$(xdotool search --sync --name "Firmware file" | head -1)
    xdotool windowfocus --sync "$dialog" type --delay 20 "$FIRMWARE"
    xdotool key Return sleep 1
    xdotool windowfocus --sync "$popup" key alt+w
    sleep 12
    import -window "$popup" "$SHOT"
    kill "$APP"
    wait "$APP" 2>/dev/null || true
'
echo "update-screenshot: saved $SHOT"
