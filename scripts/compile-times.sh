#!/usr/bin/env bash
# Lists a build's compile units by the CPU time they took, slowest first, with the total; read from
# the log every compile appends to (compile-times.tsv in the build folder, see scripts/time-compile.sh).
# A unit compiled more than once counts with its latest compile. Compiler-cache hits take almost no
# time, so after a cold build (CCACHE_DISABLE=1 or an empty cache) the list shows what compiling costs.
# Usage: bash scripts/compile-times.sh [build-dir] [count]   (default: build, 25)
set -euo pipefail
build_dir="${1:-build}"
count="${2:-25}"
log="$build_dir/compile-times.tsv"
if [ ! -f "$log" ]; then
    echo "compile-times: no $log (configure with -DMORVANE_COMPILE_TIMES=ON, the default, and build)" >&2
    exit 1
fi
# Latest compile of each unit: CPU seconds, wall seconds, unit.
latest="$(awk -F '\t' '{ cpu[$4] = $1; wall[$4] = $2 } END { for (u in cpu) printf "%s\t%s\t%s\n", cpu[u], wall[u], u }' "$log")"
# awk rather than head takes the first lines: it reads sort's output to the end, so sort never dies
# of a closed pipe (which pipefail would make this script's failure).
sort -t "$(printf '\t')" -k1,1 -rn <<< "$latest" | awk -F '\t' -v count="$count" 'NR <= count { printf "%8.1f s  %s\n", $1, $3 }'
awk -F '\t' '{ cpu += $1; wall += $2; ++n }
    END { printf "%d compile units: %.1f CPU minutes (user + system); %.1f minutes of compiler wall time\n", n, cpu / 60, wall / 60 }' \
    <<< "$latest"
