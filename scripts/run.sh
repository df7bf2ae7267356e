#!/usr/bin/env bash
# Installs what is missing, builds what it runs (ketoba, kitgen and the kit),
# and starts KETOBA on the generated kit.
# Arguments go to ketoba (a song file, --scale 4, --fullscreen, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${KETOBA_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target ketoba kit
exec "$build/ketoba" --dir "$build/kit" "$@"
