#!/usr/bin/env bash
# Installs what is missing, builds the browser page into build-web/ and
# serves it on http://127.0.0.1:PORT/ (8080 when none is given) until stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8080}
bash scripts/setup.sh
bash scripts/web_build.sh
exec node host/web/serve.mjs "${KETOBA_WEB_BUILD:-build-web}" "$port"
