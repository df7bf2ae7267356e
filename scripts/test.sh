#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build's
# suite and the page in headless Chromium, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each
# fuzz target. KETOBA_QUICK=1 runs the plain suite and the page only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build=${KETOBA_BUILD:-build}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
bash scripts/web_test.sh
if [ "${KETOBA_QUICK:-0}" != 1 ]; then
    bash scripts/sanitize.sh
    FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash scripts/fuzz_smoke.sh
fi
