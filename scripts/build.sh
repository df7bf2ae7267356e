#!/usr/bin/env bash
# Configures and builds into build/ (or $KETOBA_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KETOBA_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
