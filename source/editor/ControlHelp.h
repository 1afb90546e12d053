#pragma once

#include "shell/Parameters.h"

#include <array>
#include <cstdio>
#include <string>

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

/** The help of the controls that are not parameters (a parameter's line is in its row of the
    parameter table), each listed before the parameters of `before`: the window reads the header's
    buttons, then the title line's sliders, then the preset button, then the grid and the bottom row,
    then the chart's switches. */
struct OtherControl
{
    ControlHelp help;
    int before; // 0: before the title line, 1: before the grid, 2: after the bottom row
};

inline constexpr std::array<OtherControl, 9> otherControls { {
    { { titleKey, "Morvane (title)", "Opens the support page in the web browser." }, 0 },
    { { undoKey, "Undo", "Takes back the last edit made in this window (Ctrl+Z); host automation is left as it is." },
      0 },
    { { redoKey, "Redo", "Makes the last undone edit again (Ctrl+Shift+Z or Ctrl+Y)." }, 0 },
    { { slotAKey, "A", "Switches to settings slot A; each slot keeps its own settings for comparing." }, 0 },
    { { slotBKey, "B", "Switches to settings slot B, a copy of A at the first switch." }, 0 },
    { { copySlotKey, "Copy", "Copies the slot you hear to the other slot (A to B or B to A)." }, 0 },
    { { presetKey, "Preset",
        "Opens the preset menu: Init, saving, export and import, the factory presets, your own and the "
        "switch of the online version check." },
      1 },
    { { chartInputKey, "IN", "Shows the input's sound field on the chart (amber dots)." }, 2 },
    { { chartOutputKey, "OUT", "Shows the output's sound field on the chart (teal dots)." }, 2 },
} };

/** Every control's help, in the window's reading order: the other controls and each parameter's
    line from the parameter table. The manual's table of controls is made from this list
    (scripts/make-pictures.sh), and a test fails when the two differ. */
inline constexpr auto controlHelp = []
{
    std::array<ControlHelp, otherControls.size() + params::count> all {};
    std::size_t next = 0;
    const auto addOthers = [&all, &next] (int before)
    {
        for (const auto& other : otherControls)
            if (other.before == before)
                all[next++] = other.help;
    };
    const auto addParameters = [&all, &next] (bool titleLine)
    {
        for (const auto* id : params::windowOrder)
        {
            const auto& parameter = params::get (id);
            if ((parameter.area == params::Area::titleLine) == titleLine)
                all[next++] = { parameter.id, parameter.name, parameter.help };
        }
    };
    addOthers (0);
    addParameters (true);
    addOthers (1);
    addParameters (false);
    addOthers (2);
    return all;
}();

/**
    A figure that a help line gives, with how it is measured (the renderer's tests measure each one
    and fail when the engine no longer does what the line says). Each is measured on the halo alone
    (Halo Only, stereo to stereo, 48 kHz), every other parameter at its default.
*/
struct MeasuredFigure
{
    enum class Kind
    {
        airChangeDb,        // the pad: the halo with Air at `setting` minus the halo without, against it, in dB
        directSharePercent, // the centred item: the halo's zero-lag correlation with the high-passed input, in %
        echoDensityAt20ms,  // one impulse: the echo density over 10 ms around 20 ms (1 is noise-like)
        echoDensityAt60ms,  // the same around 60 ms
        tailMs              // one impulse: the time until the halo's remaining energy is 60 dB below its total
    };

    const char* key; // the control's help entry
    Kind kind;
    float setting;    // the control's plain value (a choice as its index)
    double value;     // as the help line gives it
    double tolerance; // how far a measurement may stray from it
};

inline constexpr std::array<MeasuredFigure, 15> measuredFigures { {
    { params::air, MeasuredFigure::Kind::airChangeDb, 0.25f, -50.0, 1.0 },
    { params::air, MeasuredFigure::Kind::airChangeDb, 1.0f, -26.0, 1.0 },
    { params::diffusion, MeasuredFigure::Kind::directSharePercent, 0.0f, 97.0, 2.0 },
    { params::diffusion, MeasuredFigure::Kind::directSharePercent, 0.3f, 70.0, 2.0 },
    { params::diffusion, MeasuredFigure::Kind::directSharePercent, 0.55f, 36.0, 2.0 },
    { params::diffusion, MeasuredFigure::Kind::directSharePercent, 1.0f, 5.0, 2.0 },
    { params::quality, MeasuredFigure::Kind::echoDensityAt20ms, 0.0f, 0.28, 0.05 },
    { params::quality, MeasuredFigure::Kind::echoDensityAt20ms, 1.0f, 0.47, 0.05 },
    { params::quality, MeasuredFigure::Kind::echoDensityAt20ms, 2.0f, 0.76, 0.05 },
    { params::quality, MeasuredFigure::Kind::echoDensityAt60ms, 0.0f, 0.40, 0.05 },
    { params::quality, MeasuredFigure::Kind::echoDensityAt60ms, 1.0f, 0.56, 0.05 },
    { params::quality, MeasuredFigure::Kind::echoDensityAt60ms, 2.0f, 1.00, 0.05 },
    { params::quality, MeasuredFigure::Kind::tailMs, 0.0f, 54.0, 10.0 },
    { params::quality, MeasuredFigure::Kind::tailMs, 1.0f, 76.0, 10.0 },
    { params::quality, MeasuredFigure::Kind::tailMs, 2.0f, 151.0, 10.0 },
} };

/** A figure as its help line prints it: "-45 dB", "59 %", "0.52", "850 ms". */
inline std::string describeFigure (const MeasuredFigure& figure)
{
    char text[32];
    switch (figure.kind)
    {
        case MeasuredFigure::Kind::airChangeDb: std::snprintf (text, sizeof (text), "%.0f dB", figure.value); break;
        case MeasuredFigure::Kind::directSharePercent:
            std::snprintf (text, sizeof (text), "%.0f %%", figure.value);
            break;
        case MeasuredFigure::Kind::echoDensityAt20ms:
        case MeasuredFigure::Kind::echoDensityAt60ms: std::snprintf (text, sizeof (text), "%.2f", figure.value); break;
        case MeasuredFigure::Kind::tailMs: std::snprintf (text, sizeof (text), "%.0f ms", figure.value); break;
    }
    return text;
}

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
