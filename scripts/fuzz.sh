#!/usr/bin/env bash
# Builds the libFuzzer targets of the bank file and state readers
# (tests/fuzz/, clang with AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for a bounded time, both at once, seeded with the
# state and bank file in tests/data that the program wrote and small ones in
# tests/fuzz/seeds. A crash, a sanitizer report, a hang, a failed check or a
# failed build fails the script; the input that did it lands in
# build-fuzz/artefacts/.
# KORVELLE_FUZZ_SECONDS sets the time per target (default 60). Each input
# may take 5 s at most (a hang is a fault). The random seed is printed, and
# KORVELLE_FUZZ_SEED=<seed> runs with it again (from the same corpus in
# build-fuzz/corpus, the same inputs come).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVELLE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${KORVELLE_FUZZ_SECONDS:-60}"
seed="${KORVELLE_FUZZ_SEED:-$(( $(od -An -N4 -tu4 /dev/urandom) % 2000000000 + 1 ))}"

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}"
fi
cmake --build "$build" --parallel "$(nproc)"

data="$root/tests/data" small="$root/tests/fuzz/seeds"
declare -A seeds=(
    [bank_file]="$data/golden-bank.korbank,$small/small.korbank"
    [state]="$data/golden-state.xml,$small/small-state.xml"
)

mkdir -p "$build/artefacts"
echo "fuzzing with seed $seed (KORVELLE_FUZZ_SEED=$seed repeats it)"
pids=()
for target in bank_file state; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    "$root/tests/tools/own_home.sh" "$build/korvelle_fuzz_$target" -max_total_time="$seconds" -seed="$seed" -timeout=5 -rss_limit_mb=2048 -max_len=1048576 \
        -print_final_stats=1 -seed_inputs="${seeds[$target]}" -artifact_prefix="$build/artefacts/$target-" \
        "$corpus" > "$build/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
    target=$([[ $i -eq 0 ]] && echo bank_file || echo state)
    if wait "${pids[$i]}"; then
        echo "fuzzing the $target reader for ${seconds} s: no fault ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$') runs)"
    else
        echo "fuzzing the $target reader found a fault (seed $seed):" >&2
        tail -n 60 "$build/$target.log" >&2
        status=1
    fi
done
exit "$status"
