#!/usr/bin/env bash
# Builds the browser page into build-web/ (or $KETOBA_WEB_BUILD) with
# Debian's Emscripten. A native kitgen makes the kit and a native kiticon the
# icons: build/'s when the native build has them, else the web build compiles its own.
set -euo pipefail
cd "$(dirname "$0")/.."
web=${KETOBA_WEB_BUILD:-build-web}
# Debian's em++ runs under the node on PATH, which needs Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
kitgen=()
native=${KETOBA_BUILD:-build}/kitgen
[ -x "$native" ] && kitgen=(-DKETOBA_KITGEN="$(realpath "$native")")
[ -x "${KETOBA_BUILD:-build}/kiticon" ] && kitgen+=(-DKETOBA_KITICON="$(realpath "${KETOBA_BUILD:-build}/kiticon")")
emcmake cmake -S . -B "$web" -DCMAKE_BUILD_TYPE=Release "${kitgen[@]}" >/dev/null
cmake --build "$web" -j "$(nproc)"
