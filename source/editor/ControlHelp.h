#pragma once

#include "shell/Parameters.h"

#include <array>

namespace morvane::help
{
/** What one control of the window does, in one line: its tooltip, and its line in the manual. */
struct ControlHelp
{
    const char* key;     // the parameter ID, or the name of a control that is not a parameter
    const char* control; // the control as the window and the manual name it
    const char* text;
};

/** Keys of the controls that are not parameters. */
inline constexpr const char* presetKey = "preset";
inline constexpr const char* chartInputKey = "chartInput";
inline constexpr const char* chartOutputKey = "chartOutput";
inline constexpr const char* titleKey = "title";
inline constexpr const char* undoKey = "undo";
inline constexpr const char* redoKey = "redo";
inline constexpr const char* slotAKey = "slotA";
inline constexpr const char* slotBKey = "slotB";
inline constexpr const char* copySlotKey = "copySlot";

/** Every control's help, in the window's reading order. The manual's table of controls is made
    from this table (scripts/make-pictures.sh), and a test fails when the two differ. */
inline constexpr std::array<ControlHelp, 25> controlHelp { {
    { titleKey, "Morvane (title)", "Opens the support page in the web browser." },
    { undoKey, "Undo", "Takes back the last edit made in this window (Ctrl+Z); host automation is left as it is." },
    { redoKey, "Redo", "Makes the last undone edit again (Ctrl+Shift+Z or Ctrl+Y)." },
    { slotAKey, "A", "Switches to settings slot A; each slot keeps its own settings for comparing." },
    { slotBKey, "B", "Switches to settings slot B, a copy of A at the first switch." },
    { copySlotKey, "Copy", "Copies the slot you hear to the other slot (A to B or B to A)." },
    { params::mix, "Mix", "Balances the source alone (0) against the source with its full halo (1), equal-power." },
    { presetKey, "Preset",
      "Opens the preset menu: Init, saving, export and import, the factory presets, your own and the "
      "switch of the online version check." },
    { params::amount, "Amount", "Sets the overall halo level; both halos scale with it." },
    { params::sourcePan, "Source Pan",
      "Places a mono source and its halo together, from L:100 to R:100 (mono to stereo only)." },
    { params::centerBlur, "Center Blur", "Sets the level of the halo grown from what sits in the middle." },
    { params::offCenterBlur, "Off-Center Blur", "Sets the level of the halo grown from what sits to the sides." },
    { params::centerSensitivity, "Center Sensitivity",
      "Sets how readily material counts as centred and feeds the centre halo." },
    { params::haloHpf, "Halo HPF", "Cuts the lows from what feeds both halos; the source itself is not filtered." },
    { params::air, "Air", "Lets the halo drift slowly at random, so a long halo breathes; 0 keeps it steady." },
    { params::diffusion, "Diffusion",
      "Sets how densely the halo is smeared: low keeps the attack and pitch, high makes a smooth wash." },
    { params::reflections, "Reflections", "Sets the level of the early reflections that give the halo a space." },
    { params::spread, "Spread", "Sets the stereo width of the off-centre halo, from mono (0) to widest (1)." },
    { params::outputGain, "Output Gain", "Sets the output level in dB, after the mix; nothing is limited." },
    { params::transientProtect, "Transient Protect",
      "Keeps attacks (drum hits, plucks, consonants) out of the centre halo." },
    { params::quality, "Quality",
      "Quality: how dense the diffusion is (Low, Standard, High); higher is smoother and uses more CPU." },
    { params::outputMode, "Output Mode",
      "Output Mode: what the output carries (Normal, Halo Only, Dry Only or Mono Check)." },
    { params::bypass, "Bypass", "Passes the source through unchanged (the plug-in's own bypass)." },
    { chartInputKey, "IN", "Shows the input's sound field on the chart (amber dots)." },
    { chartOutputKey, "OUT", "Shows the output's sound field on the chart (teal dots)." },
} };

constexpr bool sameKey (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

/** The help line of the control with this key; empty when there is none. */
constexpr const char* helpFor (const char* key)
{
    for (const auto& entry : controlHelp)
        if (sameKey (entry.key, key))
            return entry.text;
    return "";
}

constexpr bool everyParameterHasHelp()
{
    for (const auto* id : params::registrationOrder)
        if (*helpFor (id) == 0)
            return false;
    return true;
}

static_assert (everyParameterHasHelp(), "every parameter's control needs a help line");
} // namespace morvane::help
