#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build's
# suite and the page in headless Chromium, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each
# fuzz target. KETOBA_QUICK=1 runs the plain suite and the page only.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step says how long it took, so that a slow run shows where.
step() {
    local name=$1 from=$SECONDS
    shift
    "$@"
    echo "== $name: $((SECONDS - from)) s"
}

build=${KETOBA_BUILD:-build}
step setup bash scripts/setup.sh
step build bash scripts/build.sh
step tests ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
step "browser tests" bash scripts/web_test.sh
if [ "${KETOBA_QUICK:-0}" != 1 ]; then
    step "sanitizer build and tests" bash scripts/sanitize.sh
    step fuzz env FUZZ_SECONDS="${FUZZ_SECONDS:-10}" bash scripts/fuzz_smoke.sh
fi
