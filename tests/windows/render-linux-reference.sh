#!/usr/bin/env bash
# Renders the Linux side of the Windows sample comparison with the Linux build's renderer: the
# shared inputs (a stereo file and a three-channel file, both made from the demo so that they are
# the same bytes for both renderers) and every case of sample-cases.txt.
#
#   render-linux-reference.sh LINUX_RENDERER CASES_FILE OUTPUT_FOLDER
set -euo pipefail
render="$1" cases="$2" out="$3"

rm -rf "$out"
mkdir -p "$out"
# The inputs: the demo placed left of centre at 44.1 kHz, dry only (a plain stereo file), and the
# demo spread over three channels at 48 kHz.
"$render" --rate 44100 --seconds 4 --layout mono-stereo --set sourcePan=-0.4 --set outputMode=2 --tail 0 -o "$out/in-stereo.wav" > /dev/null
"$render" --seconds 4 --layout mono-lcr --set amount=0.6 --tail 0 -o "$out/in-lcr.wav" > /dev/null

while read -r name args; do
    case "$name" in ''|'#'*) continue ;; esac
    args="${args//@stereo/$out/in-stereo.wav}"
    args="${args//@lcr/$out/in-lcr.wav}"
    # shellcheck disable=SC2086  # the arguments are words without spaces
    "$render" $args -o "$out/$name.wav" > /dev/null
done < "$cases"
echo "render-linux-reference: $(ls "$out" | wc -l) files in $out"
