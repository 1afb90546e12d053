#!/usr/bin/env bash
# Copies the built VST3 and LV2 bundles into this user's plug-in folders.
set -euo pipefail
build_dir="${1:-build}"
artefacts="$build_dir/Morvane_artefacts/Release"

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Morvane.vst3" "$HOME/.lv2/Morvane.lv2"
cp -R "$artefacts/VST3/Morvane.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Morvane.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Morvane.vst3 and $HOME/.lv2/Morvane.lv2"
echo "Standalone app: $artefacts/Standalone/Morvane"
