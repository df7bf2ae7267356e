#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# short while from its seed corpus. Any finding fails the run; its input is
# left in the build folder's findings/.
#   scripts/fuzz_smoke.sh [TARGET...]     e.g. sprite_fuzz wave_fuzz
# FUZZ_SECONDS (default 20) is the time a target; KETOBA_FUZZ_BUILD the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KETOBA_FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKETOBA_FUZZ=ON -DKETOBA_SANITIZE=ON -DKETOBA_SDL=OFF >/dev/null
cmake --build "$build" -j "${KETOBA_JOBS:-2}" --target fuzzers >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

failed=0
for target in "${targets[@]}"; do
    work="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$work" "$findings"
    extra=()
    # Whole pictures are 65078 bytes.
    [ "$target" = background_fuzz ] && extra+=(-max_len=66000)
    log="$build/findings/$target.log"
    if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${extra[@]}" \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
        last=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
        echo "$target: ok, $runs runs, $last"
    else
        echo "$target: FINDING (see $log and $findings/)"
        tail -40 "$log"
        failed=1
    fi
done
exit $failed
