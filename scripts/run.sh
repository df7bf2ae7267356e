#!/usr/bin/env bash
# Installs what is missing, builds, and starts KETOBA on the generated kit.
# Arguments go to ketoba (a song file, --scale 4, --fullscreen, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build=${KETOBA_BUILD:-build}
exec "$build/ketoba" --dir "$build/kit" "$@"
