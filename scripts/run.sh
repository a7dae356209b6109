#!/usr/bin/env bash
# Sets up, builds, and runs the main job on the sample template kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_DIR=build ./scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo
./build/format-profile samples/sample_template.docx
