#!/usr/bin/env bash
# Measures every factory preset with morvane-render --analyze and writes the manual's factory bank
# section (docs/manual.md, between the factory-bank markers) with the figures and a chart of each.
#
# Each preset runs in its own layout over the measurement set (morvane-render --measurement-set:
# voice, pluck, pad, drums, centred, mix, each as the layout's input takes it), the set the
# renderer's tests check every preset's promises on. The chart shows the output after 2.2 s of the
# demo, centred as the layout takes it (scripts/make-test-signals.py).
#
# Usage: scripts/measure-presets.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
cmake --build "$build_dir" -j 2 --target morvane-render
render="$(pwd)/$build_dir/tools/render/morvane-render"
images="docs/images"
work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-presets.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$images" "$work/home"
# A private HOME: no user preset can stand in for a factory preset of the same name.
export HOME="$work/home"

# The measurement set, and the demo (2.2 s, for the charts) on the centre of three channels.
"$render" --measurement-set "$work/set" >/dev/null
mkdir -p "$work/short"
"$render" -o "$work/demo3-short.wav" --layout mono-lcr --host-bypass --tail 0 --seconds 2.2 >/dev/null
python3 scripts/make-test-signals.py "$work/demo3-short.wav" "$work/short"

input_kind() { # the input file suffix of a layout
    case "$1" in
        mono-*) echo mono ;;
        stereo-stereo) echo stereo ;;
        lcr-lcr) echo lcr ;;
    esac
}

# One row of figures: "| item | peak | level | halo | correlation | fold-down loss | side | lows | direct |".
measure() {
    local label="$1" input="$2" layout="$3" name="$4"
    local text
    text="$("$render" "$input" -o "$work/out.wav" --layout "$layout" --preset "$name" --analyze)"
    python3 - "$label" "$text" <<'PY'
import re, sys
label, text = sys.argv[1], sys.argv[2]
def line(prefix):
    return next(l for l in text.splitlines() if l.startswith(prefix))
def figures(prefix):
    m = re.search(r"peak (\S+) dBFS, RMS (\S+) dBFS, correlation ([^,]+), mono fold-down loss (\S+)", line(prefix))
    return m.groups()
def after(prefix):
    return line(prefix).split(": ", 1)[1].replace(" dB", "")
def loss(text):
    return "silent" if text == "inf" else ("-" if text == "-" else f"{float(text):.1f}")
def corr(text):
    return "-" if text.startswith("-") and not text[1:2].isdigit() else f"{float(text):.2f}"
def db(text):
    text = text.strip()
    return "-" if text.startswith("- ") or text == "-" else text.split(" ")[0]
_, _, cin, lin = figures("input:")
peak, _, cout, lout = figures("output:")
change, halo = after("level change"), after("halo (")
side = db(line("side to mid").split("side level change ", 1)[1].replace(" dB", ""))
low = db(after("below 150 Hz"))
direct = line("direct copy").split(": ", 1)[1]
direct = "-" if direct.startswith("-") else f"{float(direct.split()[0]):.0f} %"
print(f"| {label} | {peak} | {change} | {halo} | {corr(cin)} → {corr(cout)} | {loss(lin)} → {loss(lout)} | {side} | {low} | {direct} |")
PY
}

block="$work/block.md"
{
    echo "| Preset | Layout | When to reach for it |"
    echo "| --- | --- | --- |"
} > "$work/overview.md"
: > "$block"

"$render" --list-presets > "$work/list.txt"
python3 - "$work/list.txt" > "$work/presets.tsv" <<'PY'
import re, sys
lines = open(sys.argv[1]).read().splitlines()
for i, line in enumerate(lines):
    m = re.match(r"^  (.+) \((mono-stereo|stereo-stereo|mono-lcr|lcr-lcr)\): (.*)$", line)
    if m:
        promised = lines[i + 2].strip().removeprefix("promised: ")
        print("\t".join([m.group(1), m.group(2), m.group(3), lines[i + 1].strip(), promised]))
PY

while IFS=$'\t' read -r name layout when settings promised; do
    slug="$(echo "$name" | tr '[:upper:]' '[:lower:]' | sed -e 's/[^a-z0-9]\+/-/g' -e 's/^-//' -e 's/-$//')"
    kind="$(input_kind "$layout")"

    "$render" "$work/short/demo-$kind.wav" -o "$work/chart.wav" --layout "$layout" --preset "$name" --tail 0 \
        --chart "$images/preset-$slug.png" >/dev/null
    echo "measured $name ($layout)" >&2

    echo "| [$name](#$slug) | $layout | $when |" >> "$work/overview.md"
    {
        echo
        echo "### $name"
        echo
        echo "![Chart of the demo through $name](images/preset-$slug.png)"
        echo
        echo "$when"
        echo
        echo "Layout $layout. Settings: \`$settings\`; the rest at the defaults."
        echo
        echo "Promised (and tested): $promised."
        echo
        echo "| Item | Output peak (dBFS) | Level change (dB) | Halo vs source (dB) | Correlation in → out | Fold-down loss in → out (dB) | Side change (dB) | Below 150 Hz (dB) | Direct copy |"
        echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- |"
        for item in voice pluck pad drums centred mix; do
            measure "$item" "$work/set/$item-$kind.wav" "$layout" "$name"
        done
    } >> "$block"
done < "$work/presets.tsv"

# Into the manual, between the markers.
python3 - docs/manual.md "$work/overview.md" "$block" <<'PY'
import sys
path, overview, block = sys.argv[1], open(sys.argv[2]).read(), open(sys.argv[3]).read()
text = open(path).read()
begin, end = "<!-- factory-bank:begin -->", "<!-- factory-bank:end -->"
start, stop = text.index(begin) + len(begin), text.index(end)
text = text[:start] + "\n" + overview + block + "\n" + text[stop:]
open(path, "w").write(text)
print(f"updated the factory bank in {path}")
PY

if command -v optipng >/dev/null; then
    optipng -quiet -strip all -o2 "$images"/preset-*.png
fi
