#!/usr/bin/env bash
# Runs a build folder's tests in two streams side by side:
#  - the computation tests (ctest label "computation": the engine's, processing and state tests,
#    which open no window and share no file, folder or process with any other test), one at a time,
#    from their own folders (listed by the build in computation-test-folders.txt), so that each
#    folder keeps its own test log;
#  - every other test, one at a time, as before: windows, plug-in loading, presets, packages.
# No two tests that touch the desktop, the user's folders or the plug-in binaries ever overlap, and
# the two streams use both cores of a small machine.
# Usage: scripts/run-tests.sh <build-dir> [ctest options...]   (under xvfb-run for the window tests)
# With MORVANE_TEST_RESULTS set to a folder, each ctest run leaves its JUnit report there (the test
# command adds them up at its end).
set -euo pipefail
source "$(dirname "$0")/test-results.sh"

build_dir="$1"
shift

folders_file="$build_dir/computation-test-folders.txt"
computation_folders=()
if [ -f "$folders_file" ]; then
    mapfile -t computation_folders < "$folders_file"
fi

computation_log="$(mktemp "${TMPDIR:-/tmp}/morvane-computation-tests.XXXXXX")"
trap 'rm -f "$computation_log"' EXIT
run_computation_tests() {
    local folder status=0
    for folder in "${computation_folders[@]}"; do
        [ -n "$folder" ] || continue
        # A folder with no computation test that the options select is passed over (ctest would
        # close on "No tests were found").
        if [ "$(ctest --test-dir "$folder" -N -L '^computation$' "$@" | sed -n 's/^Total Tests: //p')" = "0" ]; then
            continue
        fi
        ctest --test-dir "$folder" --output-on-failure -L '^computation$' $(test_results_option) "$@" || status=1
    done
    return $status
}
run_computation_tests "$@" > "$computation_log" 2>&1 &
computation=$!

status=0
ctest --test-dir "$build_dir" --output-on-failure -LE '^computation$' $(test_results_option) "$@" || status=$?

computation_status=0
wait "$computation" || computation_status=$?
echo "run-tests: the computation tests (run beside the others):"
cat "$computation_log"
if [ "$status" -ne 0 ] || [ "$computation_status" -ne 0 ]; then
    echo "run-tests: tests failed in $build_dir" >&2
    exit 1
fi
