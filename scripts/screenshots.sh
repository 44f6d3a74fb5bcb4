#!/usr/bin/env bash
# Screenshots of the views for the documentation, made against the simulator:
# the program runs headless (offscreen) inside the test binary, which drives it
# as a user would and saves each view as a PNG under docs/, and the boxes and
# windows of a lost link (docs/link-lost-*.png: the controller falls silent and
# answers again; docs/link-closed-*.png: it closes the connection itself). The views at 1366x768 are screenshot-views.sh's.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SCREENSHOT_BUILD_DIR:-$ROOT/build}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" -j2 trm_tests
QT_QPA_PLATFORM=offscreen TRM440_SCREENSHOT_DIR="$ROOT/docs" \
    "$BUILD/trm_tests" --gtest_also_run_disabled_tests --gtest_filter='DocScreenshots.*:-DocScreenshots.DISABLED_EveryViewOpenAndMaximized'
echo "screenshots: saved under $ROOT/docs"
