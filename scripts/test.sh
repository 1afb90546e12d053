#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite (Linux, then the Windows
# build under Wine); then the sanitised runs (AddressSanitizer + UndefinedBehaviorSanitizer over
# every test, ThreadSanitizer over the concurrency tests) and a minute of fuzzing per fuzz target.
# MORVANE_TEST_QUICK=1 stops after the normal test runs (Linux and Windows).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's time is printed when it ends and all of them once more at the end (also when a stage
# fails): wall time, and CPU time (user + system of everything the stage ran). On a machine shared
# with other work, CPU time shows what a stage costs; on an idle machine with N cores a build stage
# takes about its CPU time / N, a test stage somewhat more.
stage_name=""
stage_start=0
stage_cpu_start=0
stage_summary=()
tick="$(getconf CLK_TCK)"
cpu_ticks() {  # user + system time of everything this script has run and waited for so far
    # /proc/<pid>/stat after the command name: fields 14 and 15 are the children's user and system
    # time in clock ticks.
    local stat
    stat="$(< "/proc/$$/stat")"
    awk '{ print $14 + $15 }' <<< "${stat##*) }"
}
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
end_stage() {
    [ -n "$stage_name" ] || return 0
    local wall=$((SECONDS - stage_start)) cpu=$((($(cpu_ticks) - stage_cpu_start) / tick))
    local line
    line="$(printf '%-48s %9s wall %9s CPU' "$stage_name" "$(minutes $wall)" "$(minutes $cpu)")"
    echo "test.sh: $line"
    stage_summary+=("$line")
    stage_name=""
}
stage() {
    end_stage
    stage_name="$1"
    stage_start=$SECONDS
    stage_cpu_start=$(cpu_ticks)
    echo "test.sh: $1 ($(date -u +%H:%M:%S))"
}
summary() {
    local status=$?
    end_stage
    echo "test.sh: stage times$([ $status -ne 0 ] && echo " (stopped by a failure)"):"
    printf '  %s\n' "${stage_summary[@]}"
    printf '  %-48s %9s wall %9s CPU\n' "total" "$(minutes $SECONDS)" "$(minutes $(($(cpu_ticks) / tick)))"
    # Where the compile time went, per build folder (a folder's log keeps each unit's latest compile,
    # so one this run did not reach shows an earlier run's; units the compiler cache served cost
    # almost nothing, so after a warm run the list is short on time).
    local dir
    for dir in "$build_dir" "${MORVANE_WINDOWS_BUILD_DIR:-build-windows}" "${MORVANE_ASAN_BUILD_DIR:-build-asan}" \
        "${MORVANE_TSAN_BUILD_DIR:-build-tsan}"; do
        if [ -f "$dir/compile-times.tsv" ]; then
            echo "test.sh: slowest compile units in $dir:"
            bash scripts/compile-times.sh "$dir" 5 | sed 's/^/  /' || echo "  (could not be listed)"
        fi
    done
    # Last, every ctest run's tests added up (Linux, Windows and the sanitised runs).
    echo "tests: $(test_results_tally)"
    rm -rf "$MORVANE_TEST_RESULTS"
}
build_dir="${MORVANE_BUILD_DIR:-build}"
source scripts/test-results.sh
MORVANE_TEST_RESULTS="$(mktemp -d "${TMPDIR:-/tmp}/morvane-test-results.XXXXXX")"
export MORVANE_TEST_RESULTS
trap summary EXIT

stage "packages"
bash scripts/install-deps.sh test

jobs="$(nproc)"

# The C++ files follow .clang-format (a quick check, first, so a formatting slip shows at once).
stage "format"
bash scripts/check-format.sh

stage "build"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DMORVANE_BUILD_PLUGINS=ON -DMORVANE_BUILD_TOOLS=ON -DMORVANE_BUILD_TESTS=ON -DMORVANE_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j "$jobs"

# Window tests need a display; Xvfb provides one. The computation tests run beside the others
# (scripts/run-tests.sh).
stage "tests"
xvfb-run -a -s "-screen 0 1600x1200x24" bash scripts/run-tests.sh "$build_dir"

# The Windows build (MinGW-w64) and its tests under Wine; its renderer's samples are compared with
# this build's. MORVANE_TEST_WINDOWS=0 leaves it out.
if [ "${MORVANE_TEST_WINDOWS:-1}" != "0" ]; then
    stage "Windows build and tests under Wine"
    bash scripts/build-windows.sh --test --linux-build "$build_dir"
fi

if [ "${MORVANE_TEST_QUICK:-0}" = "1" ]; then
    exit 0
fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
bash scripts/sanitize.sh asan
stage "ThreadSanitizer"
bash scripts/sanitize.sh tsan
stage "fuzzing"
bash scripts/fuzz.sh 60
