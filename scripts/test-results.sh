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

# Prints "<passed> passed, <failed> failed[, <skipped> skipped]" over every report in the folder.
test_results_tally() {
    local passed=0 failed=0 skipped=0 report header tests failures skips disabled
    for report in "${MORVANE_TEST_RESULTS:?}"/*.xml; do
        [ -f "$report" ] || continue
        # The counts are attributes of the opening <testsuite> element, one per line.
        header="$(sed -n '/<testsuite/,/>/p' "$report" | tr '\n\t' '  ')"
        tests="$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<< "$header")"
        failures="$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<< "$header")"
        skips="$(sed -n 's/.* skipped="\([0-9]*\)".*/\1/p' <<< "$header")"
        disabled="$(sed -n 's/.* disabled="\([0-9]*\)".*/\1/p' <<< "$header")"
        passed=$((passed + ${tests:-0} - ${failures:-0} - ${skips:-0} - ${disabled:-0}))
        failed=$((failed + ${failures:-0}))
        skipped=$((skipped + ${skips:-0} + ${disabled:-0}))
    done
    if [ "$skipped" -gt 0 ]; then
        echo "$passed passed, $failed failed, $skipped skipped"
    else
        echo "$passed passed, $failed failed"
    fi
}
