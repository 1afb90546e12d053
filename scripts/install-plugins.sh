#!/usr/bin/env bash
# Copies the built VST3 bundle and every built LV2 bundle into this user's plug-in folders.
set -euo pipefail
build_dir="${1:-build}"
artefacts="$build_dir/Morvane_artefacts/Release"

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Morvane.vst3"
cp -R "$artefacts/VST3/Morvane.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Morvane.vst3"

for bundle in "$build_dir"/*_artefacts/Release/LV2/*.lv2; do
    [ -d "$bundle" ] || continue
    name="$(basename "$bundle")"
    rm -rf "${HOME:?}/.lv2/$name"
    cp -R "$bundle" "$HOME/.lv2/"
    echo "Installed $HOME/.lv2/$name"
done
echo "Standalone app: $artefacts/Standalone/Morvane"
