#!/usr/bin/env bash
# Cross-builds Morvane for 64-bit Windows with Debian's MinGW-w64 and, with --test, runs the Windows
# tests under Wine.
#
#   scripts/build-windows.sh [--test] [--linux-build DIR]
#
# The build lands in build-windows/ (MORVANE_WINDOWS_BUILD_DIR):
#   build-windows/Morvane_artefacts/Release/VST3/Morvane.vst3/    the VST3 bundle
#   build-windows/Morvane_artefacts/Release/Standalone/Morvane.exe
#   build-windows/tools/render/morvane-render.exe
# The static libraries it needs are built once into build-windows-deps/ (scripts/build-windows-deps.sh).
# --linux-build names the Linux build whose renderer the Windows renderer's samples are compared
# with (default: build); that comparison is left out when it has no renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

run_tests=0
linux_build="${MORVANE_BUILD_DIR:-build}"
while [ $# -gt 0 ]; do
    case "$1" in
        --test) run_tests=1 ;;
        --linux-build) linux_build="$2"; shift ;;
        *) echo "build-windows: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

build_dir="${MORVANE_WINDOWS_BUILD_DIR:-build-windows}"
deps_dir="${MORVANE_WINDOWS_DEPS:-build-windows-deps}"
jobs="${MORVANE_JOBS:-$(nproc)}"
juce_dir="$(dirname "$(ls -d /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake | head -n 1)")"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-/work}"

bash scripts/build-windows-deps.sh "$deps_dir"

linux_render=""
if [ -x "$linux_build/tools/render/morvane-render" ]; then
    linux_render="$(realpath "$linux_build/tools/render/morvane-render")"
fi

# GoogleTest programs are asked for their tests when ctest runs (under Wine, in the run's prefix),
# not after each link.
cmake -S . -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR="$juce_dir" \
    -DMORVANE_WINDOWS_DEPS="$(realpath "$deps_dir")/prefix" \
    -DCMAKE_PREFIX_PATH="$(realpath "$deps_dir")/prefix" \
    -DMORVANE_LINUX_RENDER="$linux_render" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
    -DMORVANE_BUILD_PLUGINS=ON -DMORVANE_BUILD_TOOLS=ON -DMORVANE_BUILD_TESTS=ON -DMORVANE_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j "$jobs"

if [ "$run_tests" = "1" ]; then
    # One fresh Wine prefix for the whole run, removed afterwards.
    MORVANE_WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/morvane-wine.XXXXXX")"
    export MORVANE_WINEPREFIX
    trap 'WINEPREFIX="$MORVANE_WINEPREFIX" /usr/lib/wine/wineserver -k > /dev/null 2>&1 || true; rm -rf "$MORVANE_WINEPREFIX"' EXIT
    # Set the prefix up before ctest lists the tests (that takes a while the first time).
    bash scripts/wine-run.sh cmd.exe /c exit 0
    source scripts/test-results.sh
    xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" \
        $(test_results_option)
fi
