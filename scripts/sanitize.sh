#!/usr/bin/env bash
# Sanitised test runs, each in a build folder of its own:
#  - AddressSanitizer + UndefinedBehaviorSanitizer (clang) over the whole test suite;
#  - ThreadSanitizer (clang) over the concurrency tests.
# Usage: bash scripts/sanitize.sh [asan|tsan]...   (both by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-env.sh

jobs="$(nproc)"
runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(asan tsan)

for run in "${runs[@]}"; do
    case "$run" in
        asan)
            build_dir="${MORVANE_ASAN_BUILD_DIR:-build-asan}"
            bash scripts/configure-asan.sh "$build_dir"
            cmake --build "$build_dir" -j "$jobs"
            xvfb-run -a -s "-screen 0 1600x1200x24" bash scripts/run-tests.sh "$build_dir"
            ;;
        tsan)
            # Only what the concurrency and version-check tests need: the shared code and three test
            # programs. Clang, as for the ASan run (GCC's ifunc resolvers, which the engine once used
            # for its AVX2 passes, ran before ThreadSanitizer's runtime was up and crashed there).
            build_dir="${MORVANE_TSAN_BUILD_DIR:-build-tsan}"
            cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMORVANE_SANITIZE=thread \
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                -DMORVANE_BUILD_TOOLS=OFF -DMORVANE_BUILD_BENCHMARKS=OFF
            cmake --build "$build_dir" -j "$jobs" --target morvane_processing_tests morvane_reliability_tests \
                morvane_presets_tests morvane_presets_unload_probe
            xvfb-run -a -s "-screen 0 1600x1200x24" \
                bash scripts/run-tests.sh "$build_dir" -R '^(Concurrency|UpdateCheckWorker|ModuleShutdown)\.'
            ;;
        *)
            echo "sanitize.sh: unknown run '$run' (asan or tsan)" >&2
            exit 2
            ;;
    esac
done
