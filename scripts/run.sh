#!/usr/bin/env bash
# Sets up and builds, then starts the desktop program where a display is present (DISPLAY set
# and the X server answering); where none is, runs the main job on the sample documents kept
# in the repository (scripts/headless.sh): the format profile of the sample template, the check
# report of the sample thesis against that profile, and its correction, with the change list,
# the corrected copy and the change report.
# Only what that job runs is built: the command lines, and the desktop program where it can
# start (the test command builds the tests and the rest into the same folder).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
display() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }
targets=qorv_cli
if display; then targets=qorv_programs; fi
BUILD_DIR=build BUILD_TARGETS=$targets ./scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo
if display && [ -x ./build/gaojiang ]; then
  echo "Starting the desktop program on display $DISPLAY"
  exec ./build/gaojiang
fi
BUILD_DIR=build exec ./scripts/headless.sh
