#!/bin/sh
# Soak run of the controller simulator: trm440-sim plus a client that polls it as
# the program's live view does, sampling the simulator's memory (VmRSS).
#
#   bench/sim_soak.sh [BUILD_DIR] [--duration SECONDS] [--sample SECONDS] [--compressed] [trm440-sim options]
#
# Real time (default): an hour of demo at the program's pace, memory every minute.
# --compressed: the same number of requests as that much demo, back to back.
# BUILD_DIR defaults to ./build; the site configuration is config/trm440.ini.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=build
case "${1:-}" in
    ""|-*) ;;
    *) build_dir=$1; shift ;;
esac
sim="$build_dir/trm440-sim"
[ -x "$sim" ] || { echo "sim_soak: $sim not found; build the trm440-sim target first" >&2; exit 2; }
exec python3 "$here/sim_soak.py" --sim "$sim" --config "$source_dir/config/trm440.ini" "$@"
