#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir="${MORVANE_BUILD_DIR:-build}"
jobs="$(nproc)"

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs"

# Window tests need a display; Xvfb provides one.
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$build_dir" --output-on-failure
