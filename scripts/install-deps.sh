#!/usr/bin/env bash
# Installs the Debian packages Morvane needs. One argument names the set:
#   main   building and running the plug-ins, the Standalone app and the renderer (scripts/main-job.sh)
#   test   main, plus what the tests need: GoogleTest and Google Benchmark, the validators, the
#          sanitizer and fuzzing compiler, the packaging tools, the Windows cross compilers and Wine
#          (scripts/test.sh; the default)
# Quick when everything is present: apt is only touched for missing packages.
set -euo pipefail

set_name="${1:-test}"

main_packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source
    libasound2-dev libfreetype-dev libpng-dev libjpeg-dev libfontconfig1-dev libcurl4-openssl-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    # The LV2 headers (the LV2 plug-ins and their window)
    lv2-dev
)

test_packages=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth
    lilv-utils
    # The LV2 plug-ins driven by a plain lilv host in the tests and the benchmark, and the window's
    # description read as hosts read it; their Turtle checked against LV2's own schemas
    # (lv2_validate runs sordi's sord_validate)
    liblilv-dev sordi
    # The formatting check
    clang-format
    # Sanitizers and libFuzzer
    clang libclang-rt-14-dev
    # Packaging and its checks; optipng for the manual's pictures
    dpkg-dev fakeroot binutils file lintian desktop-file-utils optipng
    # The Windows build (MinGW-w64, POSIX threads; zlib; dpkg-source unpacks the source packages
    # of libpng, libjpeg-turbo and Google Benchmark) and its tests under Wine (xwininfo and
    # ImageMagick look at the Standalone's window).
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    libz-mingw-w64-dev wine64 x11-utils imagemagick
    # The Windows installer (makensis).
    nsis
)

case "$set_name" in
    main) packages=("${main_packages[@]}") ;;
    test) packages=("${main_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "install-deps: unknown set '$set_name'; use 'main' or 'test'" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages of the $set_name set present"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
