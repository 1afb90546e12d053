#!/usr/bin/env bash
# Runs a Windows program under Wine: the cross build's test emulator (CMAKE_CROSSCOMPILING_EMULATOR).
#
# The Wine prefix is MORVANE_WINEPREFIX when set (scripts/build-windows.sh makes a fresh one per
# test run); otherwise a temporary prefix is created for this one program and removed afterwards.
# Wine's messages are off, Mono and Gecko are not offered, and the program's CR LF line ends are
# turned into plain ones so that its output reads (and parses) as on Linux; the output comes when
# the program has ended. The exit code is the program's.
set -uo pipefail

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

if [ $# -eq 0 ]; then
    echo "usage: wine-run.sh PROGRAM.exe [arguments...]" >&2
    exit 2
fi

temporary=""
if [ -n "${MORVANE_WINEPREFIX:-}" ]; then
    export WINEPREFIX="$MORVANE_WINEPREFIX"
else
    temporary="$(mktemp -d "${TMPDIR:-/tmp}/morvane-wine.XXXXXX")"
    export WINEPREFIX="$temporary"
fi

# The first program in a new prefix sets it up; several tests starting at once wait for that.
mkdir -p "$WINEPREFIX"
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$wine" wineboot --init > /dev/null 2>&1
    fi
) 9> "$WINEPREFIX/.morvane-lock"

# The program writes into files, not into the caller's pipes: the helper processes Wine starts
# beside it (services, devices) inherit its output and may outlive it, and a caller that reads
# until the pipes close (ctest) would wait for them.
output="$(mktemp)" errors="$(mktemp)"
"$wine" "$@" < /dev/null > "$output" 2> "$errors"
status=$?
# Wine itself may fail to start a program, rarely, when many start at once (seen once in some
# hundreds of runs: a non-zero status within 0.02 s and not a byte written). Every program run here
# writes something, so a silent failure is Wine's and is tried once more; a program that really
# fails fails again, and says so.
if [ "$status" -ne 0 ] && [ ! -s "$output" ] && [ ! -s "$errors" ]; then
    echo "wine-run.sh: Wine ended $1 with status $status before it wrote anything; starting it once more" >&2
    "$wine" "$@" < /dev/null > "$output" 2> "$errors"
    status=$?
fi
tr -d '\r' < "$output"
tr -d '\r' < "$errors" >&2
rm -f "$output" "$errors"

if [ -n "$temporary" ]; then
    "$wineserver" -k > /dev/null 2>&1
    rm -rf "$temporary"
fi
exit "$status"
