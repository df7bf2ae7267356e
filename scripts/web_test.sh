#!/usr/bin/env bash
# The browser tests: builds the page, installs the pinned puppeteer-core
# (tests/web/package-lock.json) and runs the page in headless Chromium
# against the native headless binary (build/ketoba, built before); one test
# file at a time, since the real-time runs keep time with the wall clock.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/web_build.sh
if [ ! -d tests/web/node_modules/puppeteer-core ] ||
    [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
KETOBA_NATIVE="$(realpath "${KETOBA_BUILD:-build}")/ketoba" KETOBA_WEB_DIR="$(realpath "${KETOBA_WEB_BUILD:-build-web}")" \
    node --test --test-concurrency=1 --test-reporter=spec tests/web/browser_test.mjs tests/web/touch_test.mjs
