#!/usr/bin/env bash
# Lists the built LV2 plug-ins as an LV2 host sees them, through lilv (lv2ls and lv2info), and checks
# each one's name and audio ports.
# Usage: check-lv2-listing.sh FOLDER_OF_BUNDLES "URI|NAME|INPUT DESIGNATIONS|OUTPUT DESIGNATIONS" ...
# where designations are port-group channel names in port order, e.g. "center" or "left right center".
set -euo pipefail
# lilv needs an absolute path here.
export LV2_PATH="$(cd "$1" && pwd)"
shift

listing="$(lv2ls 2>/dev/null)"
status=0
for expected in "$@"; do
    IFS='|' read -r uri name inputs outputs <<<"$expected"
    if ! grep -qxF "$uri" <<<"$listing"; then
        echo "FAIL: lv2ls does not list $uri"
        status=1
        continue
    fi
    info="$(lv2info "$uri" 2>/dev/null)"
    actual_name="$(sed -n 's/^\tName: *//p' <<<"$info" | head -n 1)"
    # One line per audio port, in port order: its direction and its designation's channel name.
    ports="$(awk '
        function flush() { if (audio) print direction, designation; audio = 0; direction = ""; designation = "-" }
        /^\tPort [0-9]+:/ { flush() }
        /lv2core#AudioPort/ { audio = 1 }
        /lv2core#InputPort/ { direction = "in" }
        /lv2core#OutputPort/ { direction = "out" }
        /Designation:/ { designation = $NF; sub(/.*#/, "", designation) }
        END { flush() }' <<<"$info")"
    actual_inputs="$(awk '$1 == "in" { printf "%s%s", sep, $2; sep = " " }' <<<"$ports")"
    actual_outputs="$(awk '$1 == "out" { printf "%s%s", sep, $2; sep = " " }' <<<"$ports")"
    if [ "$actual_name" != "$name" ] || [ "$actual_inputs" != "$inputs" ] || [ "$actual_outputs" != "$outputs" ]; then
        echo "FAIL: $uri is \"$actual_name\" with inputs ($actual_inputs) and outputs ($actual_outputs);" \
             "expected \"$name\" with inputs ($inputs) and outputs ($outputs)"
        status=1
    else
        echo "ok: $uri \"$name\": inputs ($inputs), outputs ($outputs)"
    fi
done
exit $status
