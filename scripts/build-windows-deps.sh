#!/usr/bin/env bash
# Builds the static libraries the Windows cross build links and Debian has no MinGW package for:
# libpng and libjpeg-turbo (the framework's image loading), GoogleTest and Google Benchmark (the
# tests and benchmarks). The sources are Debian's own source packages, fetched with a private apt
# configuration (its own source list, package lists and cache below the deps folder), so the
# machine's apt setup is left as it is. zlib comes from Debian's libz-mingw-w64-dev.
#
# Usage: scripts/build-windows-deps.sh [deps-folder]   (default: build-windows-deps)
# Everything is built once; a stamp file records what was built, and a second run returns at once.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

deps="$(realpath -m "${1:-${MORVANE_WINDOWS_DEPS:-build-windows-deps}}")"
prefix="$deps/prefix"
toolchain="$repo/cmake/toolchains/mingw-w64-x86_64.cmake"
sysroot=/usr/x86_64-w64-mingw32

# Source package versions, tried in order; the newest fixes first. An index
# can list a version whose files the archive no longer serves, hence the alternatives.
png_versions=(1.6.39-2+deb12u6 1.6.39-2+deb12u5 1.6.39-2+deb12u4 1.6.39-2)
jpeg_versions=(1:2.1.5-2)
benchmark_versions=(1.7.1-1)
recipe_version=1   # bump when the way the libraries are built changes

stamp="$prefix/.built"
wanted="recipe=$recipe_version png=${png_versions[*]} jpeg=${jpeg_versions[*]} benchmark=${benchmark_versions[*]} gtest=$(dpkg-query -W -f='${Version}' googletest)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    echo "build-windows-deps: up to date in $prefix"
    exit 0
fi

log() { echo "build-windows-deps: $*"; }
jobs="${MORVANE_JOBS:-$(nproc)}"

# --- private apt: deb-src lines for the archive and keyring this machine uses ----------------
apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$apt_dir/preferences.d"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat > "$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
SOURCES
private_apt=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::Etc::Preferences="$apt_dir/preferences"
    -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d"
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache=""
    -o APT::Sandbox::User="$(id -un)"
    -o Debug::NoLocking=1
)
log "updating the private source lists"
apt-get "${private_apt[@]}" -qq update

src_dir="$deps/src"
mkdir -p "$src_dir"
# fetch NAME VERSION...: downloads and unpacks the first version the archive serves; prints its folder.
fetch() {
    local name="$1"; shift
    local v upstream dir
    for v in "$@"; do
        upstream="${v#*:}"; upstream="${upstream%-*}"
        dir="$src_dir/$name-$upstream-${v##*-}"
        if [ -d "$dir" ]; then echo "$dir"; return 0; fi
        local dl="$src_dir/download-$name"
        rm -rf "$dl"; mkdir -p "$dl"
        if (cd "$dl" && apt-get "${private_apt[@]}" -qq source --download-only "$name=$v" >&2); then
            dpkg-source --no-check -x "$dl"/*.dsc "$dir" >&2
            rm -rf "$dl"
            echo "$dir"; return 0
        fi
        log "$name $v could not be downloaded; trying the next version" >&2
    done
    log "no version of $name could be downloaded: $*" >&2
    return 1
}

# Through the compiler cache when there is one, as the project's own build: a new clone on a
# machine that built these before compiles nothing again.
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake_cross() {  # cmake_cross SOURCE BUILD [options...]: configure, build, install into the prefix
    local source="$1" build="$2"; shift 2
    rm -rf "$build"
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "${launcher[@]}" "$@" > "$build.log" 2>&1 \
        || { cat "$build.log"; return 1; }
    cmake --build "$build" -j "$jobs" >> "$build.log" 2>&1 || { tail -50 "$build.log"; return 1; }
    cmake --install "$build" >> "$build.log" 2>&1 || { tail -50 "$build.log"; return 1; }
}

rm -rf "$prefix"
mkdir -p "$prefix"

png_src="$(fetch libpng1.6 "${png_versions[@]}")"
jpeg_src="$(fetch libjpeg-turbo "${jpeg_versions[@]}")"
benchmark_src="$(fetch benchmark "${benchmark_versions[@]}")"

log "building zlib-linked libpng from $(basename "$png_src")"
cmake_cross "$png_src" "$deps/build-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    -DZLIB_INCLUDE_DIR="$sysroot/include" -DZLIB_LIBRARY="$sysroot/lib/libz.a"

log "building libjpeg-turbo from $(basename "$jpeg_src")"
cmake_cross "$jpeg_src" "$deps/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JPEG8=OFF
# The framework's loader compiles with JPEG_INTERNALS, which needs the internal header, and it
# names the library's boolean type inside its own namespace, which windows.h's header would hide.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
cat >> "$prefix/include/jconfig.h" <<'JCONFIG'

/* Above, boolean is left to windows.h when that came first; code that includes this header
   inside a namespace of its own needs the type declared there too (the same unsigned char). */
#if defined(_WIN32) && defined(__RPCNDR_H__)
typedef unsigned char boolean;
#endif
JCONFIG

log "building GoogleTest from Debian's googletest package"
cmake_cross /usr/src/googletest "$deps/build-gtest" -DBUILD_GMOCK=ON -Dgtest_force_shared_crt=OFF

log "building Google Benchmark from $(basename "$benchmark_src")"
cmake_cross "$benchmark_src" "$deps/build-benchmark" -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
    -DBENCHMARK_INSTALL_DOCS=OFF -DGIT_VERSION="${benchmark_versions[0]%-*}"

rm -rf "$deps"/build-png "$deps"/build-jpeg "$deps"/build-gtest "$deps"/build-benchmark
echo "$wanted" > "$stamp"
log "done: $prefix"
