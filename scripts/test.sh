#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build, the check that no
# mutable process-wide state lives below the app, its Debian package
# unpacked and run, the same suite under AddressSanitizer +
# UndefinedBehaviorSanitizer, the links-in-threads tests and trm440-mqtt serving
# TCP, serial, silent and missing controllers under ThreadSanitizer (stopped at
# each point of a poller's life),
# and a replay of the fuzz corpora.
# Installs what it needs first. Fails on the first failing step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen

build_and_test() {
  local dir=$1; shift
  echo "== build $dir"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== test $dir"
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$jobs"
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== mutable process-wide state below the app (prints nothing when there is none)"
bash scripts/check-state.sh build
bash scripts/check-package.sh build

ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DTRM_SANITIZE=ON

echo "== links polled from several threads, under ThreadSanitizer"
cmake -S "$root" -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRM_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target trm_thread_tests trm440-mqtt trm440-sim
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/threads/tsan.supp" build-tsan/trm_thread_tests
echo "== trm440-mqtt serving TCP and serial controllers, under ThreadSanitizer"
python3 tests/threads/mqtt_fleet_tsan.py build-tsan tests/threads/tsan.supp

echo "== fuzz corpus replay"
CC=clang CXX=clang++ cmake -S "$root" -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRM_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
replayed=0
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  [ -x "build-fuzz/$name" ] || { echo "no harness for corpus $name"; exit 1; }
  # The harnesses stop at the first report of undefined behaviour; so does the replay.
  find "$corpus" -type f -print0 | UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 xargs -0 -r "build-fuzz/$name" >/dev/null 2>"build-fuzz/$name.log" \
    || { cat "build-fuzz/$name.log"; exit 1; }
  replayed=$((replayed + $(find "$corpus" -type f | wc -l)))
done
echo "fuzz corpora replayed: $replayed inputs, no crash, no undefined behaviour"
