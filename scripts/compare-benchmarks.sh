#!/usr/bin/env bash
# Compares Google Benchmark binaries (for instance two builds of morvane_processing_benchmarks) on a
# shared, noisy machine: runs them in turn many times, each run short and repeated, and prints per
# benchmark and binary the fastest run, the 10th and 25th percentiles and the median of
# time_per_frame (or time_per_sample, else CPU time), in ns. Other work on the machine only ever
# slows a run down, so the low percentiles of alternating runs compare builds far more steadily
# than one long run of each.
#
#   scripts/compare-benchmarks.sh 'processBlock/layout:0/quality:(0|1)/rate:48000/block:512$' old-binary new-binary
#
# ROUNDS (default 10) rounds of every binary in turn, each with REPETITIONS (default 5) runs of at
# least MIN_TIME (default 0.02) seconds. Needs python3.
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 <benchmark filter> <binary> [<binary> ...]" >&2
    exit 2
fi
filter=$1
shift
for binary in "$@"; do
    if [[ ! -x "$binary" ]]; then
        echo "$0: not an executable file: $binary" >&2
        exit 2
    fi
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT

for ((round = 0; round < ${ROUNDS:-10}; ++round)); do
    for binary in "$@"; do
        "$binary" --benchmark_filter="$filter" --benchmark_min_time="${MIN_TIME:-0.02}" \
            --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_format=json 2>/dev/null |
            BINARY="$binary" python3 -c '
import json, os, sys
text = sys.stdin.read()
for run in (json.loads(text)["benchmarks"] if text.strip() else []):
    if run.get("run_type") != "iteration":
        continue
    if "time_per_frame" in run:
        value = run["time_per_frame"] * 1e9
    elif "time_per_sample" in run:
        value = run["time_per_sample"] * 1e9
    else:
        value = run["cpu_time"]  # in the benchmark'"'"'s own time unit
    print(os.environ["BINARY"], run["run_name"], value, sep="\t")
' >>"$results"
    done
done

python3 - "$results" <<'EOF'
import collections, statistics, sys
runs = collections.defaultdict(list)
with open(sys.argv[1]) as lines:
    for line in lines:
        binary, name, value = line.rstrip("\n").split("\t")
        runs[(name, binary)].append(float(value))
if not runs:
    sys.exit("no benchmark matched the filter")
for (name, binary), values in sorted(runs.items()):
    values.sort()
    print(f"{name:58s} {binary:30s} runs {len(values):3d}  fastest {values[0]:8.3f}  "
          f"p10 {values[len(values) // 10]:8.3f}  p25 {values[len(values) // 4]:8.3f}  median {statistics.median(values):8.3f}")
EOF
