#!/usr/bin/env bash
# Starts the Windows Standalone under Wine on the current X display, waits for its window, takes a
# screenshot and checks the editor's palette at a few points of it.
#
#   standalone-window.sh WINE_RUN MORVANE_EXE OUTPUT_FOLDER
set -uo pipefail
wine_run="$1" exe="$2" out="$3"

rm -rf "$out"
mkdir -p "$out"
# A prefix of its own, so that ending the Standalone ends nothing else.
export MORVANE_WINEPREFIX="$out/prefix"
finish() { WINEPREFIX="$MORVANE_WINEPREFIX" /usr/lib/wine/wineserver -k > /dev/null 2>&1; }
trap finish EXIT

"$wine_run" "$exe" > "$out/standalone.log" 2>&1 &

# The editor is 720 x 410; the window holding it is at least that large.
window="" geometry=""
for _ in $(seq 1 180); do
    line="$(xwininfo -root -tree 2> /dev/null | grep -E '^ +0x[0-9a-f]+ "Morvane"' | grep -E ' [0-9]{3,4}x[0-9]{3,4}\+' | head -n 1)"
    if [ -n "$line" ]; then
        window="$(awk '{ print $1 }' <<< "$line")"
        geometry="$(grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' <<< "$line" | head -n 1)"
        width="${geometry%%x*}"; rest="${geometry#*x}"; height="${rest%%+*}"
        if [ "$width" -ge 720 ] && [ "$height" -ge 410 ]; then
            break
        fi
    fi
    window=""
    sleep 1
done
if [ -z "$window" ]; then
    echo "standalone-window: no Morvane window appeared; the windows there are:"
    xwininfo -root -tree | grep -E '^ +0x' | head -n 20
    cat "$out/standalone.log"
    exit 1
fi
echo "standalone-window: window $window, $geometry"

sleep 5   # let it paint
import -window "$window" "$out/window.png" || { echo "standalone-window: no screenshot"; exit 1; }

pixel() { /usr/bin/convert "$out/window.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6 | tr 'a-f' 'A-F'; }

# The editor fills the bottom of the window's client area (above it the Standalone may show a
# notice bar), inside a frame as wide at the bottom as at the sides. Points are in editor
# coordinates: the window background in the outer margins and in the gap between the panels, and
# the panel fill at the bottom of both panels.
read -r shot_width shot_height < <(/usr/bin/convert "$out/window.png" -format "%w %h" info:)
left=$(( (shot_width - 720) / 2 ))
top=$((shot_height - 410 - left))
failures=0
check() {  # check NAME X Y EXPECTED (editor coordinates)
    local got
    got="$(pixel $((left + $2)) $((top + $3)))"
    if [ "$got" = "$4" ]; then
        echo "standalone-window: $1 at ($2, $3) is #$got"
    else
        echo "standalone-window: $1 at ($2, $3) is #$got, expected #$4"
        failures=$((failures + 1))
    fi
}
check "window background (left margin)"   3   300 101216
check "window background (bottom margin)"  360 406 101216
check "window background (between panels)" 440 300 101216
check "panel fill (left panel)"            30  396 191C22
check "panel fill (right panel)"           700 396 191C22
exit $((failures > 0))
