#!/usr/bin/env bash
# Runs the libFuzzer targets, each for a bounded time (60 s unless told), in the sanitised clang
# build. New interesting inputs go to a scratch corpus in the build folder, never into the
# repository. A crash stops the run and names the input: copy it to fuzz/regressions/<target>/,
# fix the fault, and the normal test run replays it from then on.
# Usage: bash scripts/fuzz.sh [seconds] [target...]
#   targets: state_blob preset_file catalogue render_arguments input_file (all by default)
#   e.g. an hour on the state blob: bash scripts/fuzz.sh 3600 state_blob
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-env.sh

seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(state_blob preset_file catalogue render_arguments input_file)

build_dir="${MORVANE_ASAN_BUILD_DIR:-build-asan}"
bash scripts/configure-asan.sh "$build_dir" > /dev/null
cmake --build "$build_dir" -j "$(nproc)" --target $(printf 'morvane_fuzz_%s ' "${targets[@]}")

repo="$(pwd)"
build_dir="$(cd "$build_dir" && pwd)"
for target in "${targets[@]}"; do
    binary="$build_dir/fuzz/morvane_fuzz_$target"
    work="$build_dir/fuzz-work/$target"
    mkdir -p "$work/corpus" "$work/crashes"
    echo "fuzz.sh: $target for ${seconds}s"
    # The first folder receives new inputs; the seed corpus and the regressions are only read.
    # A fixed random seed keeps a run repeatable; MORVANE_FUZZ_SEED=0 lets libFuzzer pick one.
    if ! (cd "$work" && "$binary" -seed="${MORVANE_FUZZ_SEED:-1213}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix=crashes/ \
            corpus "$repo/fuzz/corpus/$target" "$repo/fuzz/regressions/$target"); then
        echo "fuzz.sh: $target failed; the input is in $work/crashes/ (add it to fuzz/regressions/$target/)" >&2
        exit 1
    fi
done
echo "fuzz.sh: ${#targets[@]} targets ran ${seconds}s each without a failure"
