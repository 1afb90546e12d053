# Windows build with MinGW-w64 (cross-built on Linux, see scripts/build-windows.sh).
#
# Debian's JUCE uses the system's zlib, libpng and libjpeg instead of its bundled copies; for
# Windows they are static libraries: zlib from the MinGW sysroot, libpng and libjpeg-turbo from
# scripts/build-windows-deps.sh (MORVANE_WINDOWS_DEPS, its install prefix).

set(MORVANE_WINDOWS_DEPS "${PROJECT_SOURCE_DIR}/build-windows-deps/prefix" CACHE PATH
    "Prefix holding the static Windows libpng, libjpeg, GoogleTest and Google Benchmark")
if(NOT EXISTS "${MORVANE_WINDOWS_DEPS}/lib/libpng16.a" OR NOT EXISTS "${MORVANE_WINDOWS_DEPS}/lib/libjpeg.a")
    message(FATAL_ERROR "No static Windows libpng/libjpeg in ${MORVANE_WINDOWS_DEPS}: run scripts/build-windows-deps.sh first")
endif()
find_library(MORVANE_WINDOWS_ZLIB NAMES libz.a z REQUIRED)

# Every target that compiles the framework's image and zip code needs these; zlib is named again
# after libpng, which uses it, because static libraries are searched in order.
target_include_directories(juce_core INTERFACE "${MORVANE_WINDOWS_DEPS}/include")
target_link_libraries(juce_core INTERFACE "${MORVANE_WINDOWS_ZLIB}")
target_include_directories(juce_graphics INTERFACE "${MORVANE_WINDOWS_DEPS}/include")
target_link_libraries(juce_graphics INTERFACE
    "${MORVANE_WINDOWS_DEPS}/lib/libpng16.a"
    "${MORVANE_WINDOWS_DEPS}/lib/libjpeg.a"
    "${MORVANE_WINDOWS_ZLIB}")

# Paths compiled into test programs as the Windows program sees them: Wine maps the Unix root to Z:.
if(CMAKE_CROSSCOMPILING)
    set(MORVANE_TEST_PATH_PREFIX "Z:")
endif()
