# Sourced by the demo and the screenshot scripts. Before sourcing, set BUILD (the
# build folder). Gives WORK, a scratch folder removed at exit together with the
# simulator, and the functions below. start_simulator runs $SIM when it is set
# (an installed trm440-sim), else the one in BUILD.

WORK="$(mktemp -d)"
SIM_PID=""
cleanup_simulator() {
    if [ -n "$SIM_PID" ]; then kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup_simulator EXIT

# build_programs: installs what is missing, configures BUILD and builds TR441, the
# simulator and trmctl.
build_programs() {
    bash "$ROOT/scripts/install-deps.sh"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja "$@" >/dev/null
    ninja -C "$BUILD" -j2 tr441 trm440-sim trmctl
}

# start_simulator FIRST LAST READY [simulator options]: starts the simulator on port 4000
# of the first address 127.0.0.FIRST .. 127.0.0.LAST where it comes up, that is, prints
# a line beginning with READY ("tcp", or "udp" when it also answers discovery). The
# option value @ADDRESS stands for that address. Sets ADDRESS and SIM_PID.
start_simulator() {
    local first=$1 last=$2 ready=$3 host
    shift 3
    for host in $(seq "$first" "$last"); do
        ADDRESS="127.0.0.$host"
        "${SIM:-$BUILD/trm440-sim}" --tcp-address "$ADDRESS" --tcp-port 4000 "${@//@ADDRESS/$ADDRESS}" \
            >"$WORK/sim.out" 2>"$WORK/sim.err" &
        SIM_PID=$!
        for _ in $(seq 50); do
            grep -q "^$ready: " "$WORK/sim.out" && return 0
            kill -0 "$SIM_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
        SIM_PID=""
    done
    echo "$(basename "$0"): no loopback address with a free port 4000 ($(cat "$WORK/sim.err"))" >&2
    return 1
}
