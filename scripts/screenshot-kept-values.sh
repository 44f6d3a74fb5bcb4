#!/usr/bin/env bash
# Screenshots of the settings editor and the factory panel holding values their
# controls cannot hold (shown as they are, red, kept unless changed), made against
# the simulator: the program runs headless (offscreen) inside the test binary and
# saves docs/settings-kept-values.png, docs/program-kept-values.png and
# docs/factory-kept-values.png.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SCREENSHOT_BUILD_DIR:-$ROOT/build}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" -j2 trm_app_tests
QT_QPA_PLATFORM=offscreen TRM440_SCREENSHOT_DIR="$ROOT/docs" \
    "$BUILD/trm_app_tests" --gtest_also_run_disabled_tests --gtest_filter='KeptValuesScreenshots.*'
echo "screenshots: saved under $ROOT/docs"
