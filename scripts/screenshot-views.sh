#!/usr/bin/env bash
# Screenshots of every view for the README, at the size the program opens with
# and maximized, on a 1366x768 screen: the program runs headless (offscreen, one
# 1366x768 screen) inside the test binary against the simulator and saves the
# PNGs under docs/views/. SCREENSHOT_BUILD_DIR names another build folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SCREENSHOT_BUILD_DIR:-$ROOT/build}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" -j2 trm_app_tests
cat >"$WORK/screen.json" <<'JSON'
{ "screens": [ { "name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
QT_QPA_PLATFORM="offscreen:configfile=$WORK/screen.json" TRM440_SCREENSHOT_DIR="$ROOT/docs/views" \
    "$BUILD/trm_app_tests" --gtest_also_run_disabled_tests --gtest_filter='DocScreenshots.DISABLED_EveryViewOpenAndMaximized'
echo "screenshots: saved under $ROOT/docs/views"
