#!/usr/bin/env bash
# Installs what is missing, builds what it runs (ketoba, kitgen and the kits),
# and starts KETOBA on the recorded gm kit (our own synthetic kit where the
# build could not make gm).
# Arguments go to ketoba (a song file, --scale 4, --fullscreen, ...); names
# are taken from the folder you started in, so it does not change folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${KETOBA_BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target ketoba kit
kit=$build/kit
if cmake --build "$build" -j "$(nproc)" --target kit-gm >/dev/null 2>&1; then
    kit=$build/kit-gm
fi
exec "$build/ketoba" --dir "$kit" "$@"
