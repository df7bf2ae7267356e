#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build's
# suite, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a short run of each fuzz target. KETOBA_QUICK=1 runs the plain suite only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build=${KETOBA_BUILD:-build}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
if [ "${KETOBA_QUICK:-0}" != 1 ]; then
    bash scripts/sanitize.sh
    FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash scripts/fuzz_smoke.sh
fi
