#!/usr/bin/env bash
# Screenshots of the views for the documentation, made against the simulator:
# the program runs headless (offscreen) inside the test binary, which drives it
# as a user would and saves each view as a PNG under docs/, the boxes and
# windows of a lost link (docs/link-lost-*.png: the controller falls silent and
# answers again; docs/link-closed-*.png: it closes the connection itself) and a
# new user's first connection (docs/connect-*.png: the first start's box, an
# address typed into IP / Name, the program connected), the logarithmic pressure
# axis during a pump-down (docs/live-view-log-axis.png), the status line while a
# run is recorded (docs/status-line-recording.png) and a printed curve with its
# header (docs/curve-print.png). The views at 1366x768
# are screenshot-views.sh's; docs/main-window.png is the demo's:
# DEMO_SCREENSHOT=docs/main-window.png DISPLAY= bash scripts/demo.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SCREENSHOT_BUILD_DIR:-$ROOT/build}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" -j2 trm_app_tests
QT_QPA_PLATFORM=offscreen TRM440_SCREENSHOT_DIR="$ROOT/docs" \
    "$BUILD/trm_app_tests" --gtest_also_run_disabled_tests --gtest_filter='DocScreenshots.*:-DocScreenshots.DISABLED_EveryViewOpenAndMaximized'
echo "screenshots: saved under $ROOT/docs"
