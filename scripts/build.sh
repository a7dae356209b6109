#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). Extra arguments go to cmake.
# BUILD_TARGETS (space-separated) builds only those targets and what they need; default: all.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
# Ninja's own number of jobs (a few more than the cores): a compiler waiting on the disk leaves
# its core to another, and a machine shared with other work gives each of them a share.
cmake --build "$BUILD_DIR" "${targets[@]}"
