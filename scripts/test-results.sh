# Sourced by the scripts that run ctest. With MORVANE_TEST_RESULTS naming a folder, every ctest run
# writes its JUnit report there under a name of its own, and test_results_tally adds them up.

# The ctest option for the next run's report (nothing when no folder is set). The empty file that
# mktemp makes keeps the name taken; the report goes beside it. The folder's path must not contain
# spaces (the option is split on them).
test_results_option() {
    [ -n "${MORVANE_TEST_RESULTS:-}" ] || return 0
    local report
    report="$(mktemp "$MORVANE_TEST_RESULTS/ctest.XXXXXX")"
    echo "--output-junit $report.xml"
}

# One count from a report's opening <testsuite> element (its attributes, one per line), in $header;
# 0 where the attribute is missing.
test_results_count() {
    local value
    value="$(sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<< "$header")"
    echo "${value:-0}"
}

# Prints "<passed> passed, <failed> failed[, <skipped> skipped]" over every report in the folder.
test_results_tally() {
    local passed=0 failed=0 skipped=0 report header tests failures skips
    for report in "${MORVANE_TEST_RESULTS:?}"/*.xml; do
        [ -f "$report" ] || continue
        header="$(sed -n '/<testsuite/,/>/p' "$report" | tr '\n\t' '  ')"
        tests="$(test_results_count tests)"
        failures="$(test_results_count failures)"
        skips=$(($(test_results_count skipped) + $(test_results_count disabled)))
        passed=$((passed + tests - failures - skips))
        failed=$((failed + failures))
        skipped=$((skipped + skips))
    done
    if [ "$skipped" -gt 0 ]; then
        echo "$passed passed, $failed failed, $skipped skipped"
    else
        echo "$passed passed, $failed failed"
    fi
}
