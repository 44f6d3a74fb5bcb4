#!/bin/sh
# A client's exchange time through trm440-mqtt's gateway port against a direct
# exchange in the same run: median and 99th percentile (see gateway.py).
#
#   bench/gateway.sh [BUILD_DIR] [--exchanges N] [--controller-ms MS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build_dir=build
case "${1:-}" in
    ""|-*) ;;
    *) build_dir=$1; shift ;;
esac
for program in trm440-sim trm440-mqtt; do
    [ -x "$build_dir/$program" ] || { echo "gateway bench: $build_dir/$program not found; build it first" >&2; exit 2; }
done
exec python3 "$here/gateway.py" --build "$build_dir" "$@"
