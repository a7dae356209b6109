#!/usr/bin/env bash
# Sets up and builds, then starts the desktop program where a display is present (DISPLAY set
# and the X server answering); where none is, runs the main job on the sample documents kept
# in the repository: the format profile of the sample template, then the check report of the
# sample thesis against that profile.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_DIR=build ./scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 && [ -x ./build/gaojiang ]; then
  echo "Starting the desktop program on display $DISPLAY"
  exec ./build/gaojiang
fi
out=$(mktemp -d)
./build/format-profile samples/sample_template.docx -o "$out/profile.json"
./build/format-checker samples/sample_thesis.docx --profile "$out/profile.json"
echo
echo "(profile: $out/profile.json)"
