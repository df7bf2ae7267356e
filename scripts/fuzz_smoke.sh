#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# short while from its seed corpus, FUZZ_JOBS (default 2) at a time. Any
# finding fails the run; its input is left in the build folder's findings/.
#   scripts/fuzz_smoke.sh [TARGET...]     e.g. sprite_fuzz wave_fuzz
# FUZZ_SECONDS (default 10) is the time a target; KETOBA_FUZZ_BUILD the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KETOBA_FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-10}
jobs=${FUZZ_JOBS:-2}

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKETOBA_FUZZ=ON -DKETOBA_SANITIZE=ON -DKETOBA_SDL=OFF >/dev/null
cmake --build "$build" -j "${KETOBA_JOBS:-2}" --target fuzzers >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# One target; its log and its status file tell the outcome.
fuzzOne() {
    local target=$1
    local work="$build/corpus/$target" findings="$build/findings/$target"
    mkdir -p "$work" "$findings"
    local extra=()
    # Whole pictures are 65078 bytes.
    [ "$target" = background_fuzz ] && extra+=(-max_len=66000)
    local status=0
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${extra[@]}" \
        "$work" "fuzz/corpus/$target" >"$build/findings/$target.log" 2>&1 || status=$?
    echo "$status" >"$build/findings/$target.status"
}

report() {
    local target=$1 log="$build/findings/$1.log"
    if [ "$(cat "$build/findings/$target.status")" = 0 ]; then
        local runs last
        runs=$(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
        last=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
        echo "$target: ok, $runs runs, $last"
    else
        echo "$target: FINDING (see $log and $build/findings/$target/)"
        tail -40 "$log"
        return 1
    fi
}

mkdir -p "$build/findings"
failed=0
for ((i = 0; i < ${#targets[@]}; i += jobs)); do
    batch=("${targets[@]:i:jobs}")
    for target in "${batch[@]}"; do fuzzOne "$target" & done
    wait
    for target in "${batch[@]}"; do report "$target" || failed=1; done
done
exit $failed
