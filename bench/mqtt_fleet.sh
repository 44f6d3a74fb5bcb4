#!/bin/sh
# One trm440-mqtt serving N (default 32) trm440-sim controllers on loopback addresses at 1 Hz:
# CPU share, memory and the delay from poll to publish; exit status 1 when a
# controller's samples are short (see mqtt_fleet.py).
#
#   bench/mqtt_fleet.sh [BUILD_DIR] [--controllers N] [--duration SECONDS] [--warmup SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build_dir=build
case "${1:-}" in
    ""|-*) ;;
    *) build_dir=$1; shift ;;
esac
for program in trm440-sim trm440-mqtt; do
    [ -x "$build_dir/$program" ] || { echo "mqtt_fleet: $build_dir/$program not found; build it first" >&2; exit 2; }
done
exec python3 "$here/mqtt_fleet.py" --build "$build_dir" "$@"
