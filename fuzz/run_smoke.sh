#!/usr/bin/env bash
# Builds the fuzz targets with the fuzz preset (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, assertions on) and runs all of them at once, each for a while
# over a scratch copy of its committed corpus. Fails when any target finds something; its
# reproducer is kept in build/fuzz/findings.
#
#   fuzz/run_smoke.sh [SECONDS]     seconds per target, 60 by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
mapfile -t targets < fuzz/targets.txt

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz --target fuzzers

bin=build/fuzz/fuzz
findings=build/fuzz/findings
mkdir -p "$findings"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pids=()
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$work/$target" "fuzz/corpus/$target" \
        > "$work/$target.log" 2>&1 &
    pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    if wait "${pids[$i]}"; then
        runs="$(grep -o 'number_of_executed_units: [0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || true)"
        passed=$((passed + 1))
        echo "fuzz_$target: ${runs:-?} runs, no finding"
    else
        failed=$((failed + 1))
        echo "fuzz_$target: FINDING"
        tail -n 40 "$work/$target.log"
    fi
done
echo "fuzz smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
