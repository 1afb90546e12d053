#pragma once

#include <array>
#include <cstddef>

namespace morvane::params
{
/** The parameter identifiers, as hosts, state blobs, preset files and the LV2 port symbols know them.
    Each names one row of `table` below; code that uses one parameter's value names it by these. */
inline constexpr const char* amount = "amount";
inline constexpr const char* sourcePan = "sourcePan";
inline constexpr const char* centerBlur = "centerBlur";
inline constexpr const char* offCenterBlur = "offCenterBlur";
inline constexpr const char* centerSensitivity = "centerSensitivity";
inline constexpr const char* haloHpf = "haloHpf";
inline constexpr const char* diffusion = "diffusion";
inline constexpr const char* reflections = "reflections";
inline constexpr const char* spread = "spread";
inline constexpr const char* transientProtect = "transientProtect";
inline constexpr const char* outputGain = "outputGain";
inline constexpr const char* mix = "mix";
inline constexpr const char* quality = "quality";
inline constexpr const char* outputMode = "outputMode";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* air = "air";

/** What a parameter is to a host: a float in its own units, a choice (its index) or a switch (0 or 1). */
enum class Kind
{
    continuous,
    choice,
    toggle
};

/** Where the window shows a parameter's control. */
enum class Area
{
    titleLine, // a slider on the header's title line, between the history buttons and the preset button
    grid,      // a slider in the left panel's two-column grid, filled line by line
    bottomRow  // a choice box or the switch, in the row under the grid
};

/** The names of a choice parameter's entries, by index (the unused ones are nullptr). */
inline constexpr std::size_t maxChoices = 4;
using ChoiceNames = std::array<const char*, maxChoices>;

/** One parameter: everything the processor, the presets, the window, the manual and the formats say about it. */
struct Parameter
{
    const char* id;
    const char* name; // as hosts, the window's caption and the manual show it
    Kind kind;
    float minimum; // plain range; a choice runs from 0 to its last index, the switch from 0 to 1
    float maximum;
    float interval;
    float skew;
    float defaultValue; // a choice's default as its index, the switch's as 0 or 1
    const char* unit;   // the host's label and the window's suffix ("Hz", "dB"); empty when it has none
    ChoiceNames choices;
    const char* help; // the control's one line: its tooltip, and its line in the manual
    Area area;
    int windowPlace; // the window's reading order among the parameters (0 first); the grid fills in this order
    int presetPlace; // the order a preset file writes the parameters in (0 first)
};

/**
    Every parameter, in registration order: the host's parameter order, the LV2 port order and the
    order of every array of plain values (BlockValues, presets::ParameterValues, the undo history).

    The order is append-only. A new parameter goes at the end, and no row is ever removed or moved:
    hosts address automation by a parameter's position, saved sessions and the A|B slots hold values
    by position, and an LV2 host addresses the port of a parameter by its index. Moving a row would
    send a saved song's automation to another control. (The window and the preset files have their
    own order, `windowPlace` and `presetPlace`, which may change freely.)
*/
// clang-format off
// Each row: identifier, name, kind, minimum, maximum, step, skew, default, unit, choices;
//           help line;
//           area of the window, place in the window's reading order, place in the preset order.
inline constexpr std::array<Parameter, 16> table { {
    { amount, "Amount", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.25f, "", {},
      "Sets the overall halo level; both halos scale with it.",
      Area::grid, 1, 0 },
    { sourcePan, "Source Pan", Kind::continuous, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, "", {},
      "Places a mono source from L:100 to R:100 (mono to stereo only); the off-centre halo follows it, "
      "the centre halo stays nearer the middle.",
      Area::grid, 2, 1 },
    { centerBlur, "Center Blur", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.4f, "", {},
      "Sets the level of the halo grown from what sits in the middle.",
      Area::grid, 3, 2 },
    { offCenterBlur, "Off-Center Blur", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.6f, "", {},
      "Sets the level of the halo grown from what sits to the sides.",
      Area::grid, 4, 3 },
    { centerSensitivity, "Center Sensitivity", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.65f, "", {},
      "Sets how readily material counts as centred and feeds the centre halo.",
      Area::grid, 5, 4 },
    { haloHpf, "Halo HPF", Kind::continuous, 120.0f, 1600.0f, 1.0f, 0.45f, 420.0f, "Hz", {},
      "Cuts the lows from what feeds both halos; the source itself is not filtered.",
      Area::grid, 6, 5 },
    { diffusion, "Diffusion", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.55f, "", {},
      "Sets how much of the halo is diffused rather than a plain high-passed copy of the source: "
      "the copy is 97 % of the halo at 0, 70 % at 0.3, 36 % at 0.55 and 5 % at 1.",
      Area::grid, 8, 7 },
    { reflections, "Reflections", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.18f, "", {},
      "Sets the level of the early reflections that give the halo a space.",
      Area::grid, 9, 8 },
    { spread, "Spread", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.45f, "", {},
      "Sets the stereo width of the off-centre halo, from mono (0) to widest (1).",
      Area::grid, 10, 9 },
    { transientProtect, "Transient Protect", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f, "", {},
      "Ducks the centre halo on attacks (drum hits, plucks, consonants); 0 lets every attack feed it.",
      Area::grid, 12, 10 },
    { outputGain, "Output Gain", Kind::continuous, -24.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB", {},
      "Sets the output level in dB, after the mix; nothing is limited.",
      Area::grid, 11, 11 },
    { mix, "Mix", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, "", {},
      "Balances the source alone (0) against the source with its full halo (1), equal-power.",
      Area::titleLine, 0, 12 },
    { quality, "Quality", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, "", { "Low", "Standard", "High" },
      "Quality: how dense the halo is (Low, Standard, High): echo density 0.28, 0.47 and 0.76 at 20 ms, "
      "0.40, 0.56 and 1.00 at 60 ms (1 is noise-like); tail 54 ms, 76 ms and 151 ms; more CPU as it rises.",
      Area::bottomRow, 13, 13 },
    { outputMode, "Output Mode", Kind::choice, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, "", { "Normal", "Halo Only", "Dry Only", "Mono Check" },
      "Output Mode: what the output carries (Normal, Halo Only, Dry Only or Mono Check).",
      Area::bottomRow, 14, 14 },
    { bypass, "Bypass", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {},
      "Passes the source through unchanged (the plug-in's own bypass).",
      Area::bottomRow, 15, 15 },
    { air, "Air", Kind::continuous, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "", {},
      "Lets the halo drift slowly at random, faintly: what it changes is -50 dB against the halo at 0.25 "
      "and -26 dB at 1; 0 keeps it steady.",
      Area::grid, 7, 6 },
} };
// clang-format on

/** How many parameters there are. */
inline constexpr std::size_t count = table.size();

constexpr bool sameId (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

/** The registration index of `id`; `count` when no parameter has it. */
constexpr std::size_t indexOf (const char* id)
{
    for (std::size_t i = 0; i < count; ++i)
        if (sameId (table[i].id, id))
            return i;
    return count;
}

constexpr std::size_t checkedIndexOf (const char* id)
{
    const auto index = indexOf (id);
    return index < count ? index : throw "no parameter has this identifier";
}

/** The registration index of the parameter `id` (one of the identifiers above), found while compiling:
    `values[at<params::haloHpf>]`. */
template <const char* const& id>
inline constexpr std::size_t at = checkedIndexOf (id);

/** The row of `id`; only for identifiers that are in the table. */
constexpr const Parameter& get (const char* id) { return table[indexOf (id)]; }

/** How many entries a choice parameter has (0 for the other kinds). */
constexpr int numChoices (const Parameter& parameter)
{
    int n = 0;
    while (n < static_cast<int> (maxChoices) && parameter.choices[static_cast<std::size_t> (n)] != nullptr)
        ++n;
    return n;
}

/** The registration indices ordered by one of the table's places (windowPlace or presetPlace). */
constexpr std::array<std::size_t, count> indicesBy (int Parameter::*place)
{
    std::array<std::size_t, count> order {};
    for (std::size_t i = 0; i < count; ++i)
    {
        std::size_t before = 0;
        for (const auto& other : table)
            if (other.*place < table[i].*place)
                ++before;
        order[before] = i;
    }
    return order;
}

/** The identifiers in an order of indices. */
constexpr std::array<const char*, count> idsOf (const std::array<std::size_t, count>& indices)
{
    std::array<const char*, count> ids {};
    for (std::size_t i = 0; i < count; ++i)
        ids[i] = table[indices[i]].id;
    return ids;
}

/** All identifiers in registration order (the host's parameter order). */
inline constexpr std::array<const char*, count> registrationOrder = []
{
    std::array<const char*, count> ids {};
    for (std::size_t i = 0; i < count; ++i)
        ids[i] = table[i].id;
    return ids;
}();

/** The identifiers in the window's reading order. */
inline constexpr std::array<const char*, count> windowOrder = idsOf (indicesBy (&Parameter::windowPlace));

/** The identifiers in the order a preset file writes them. */
inline constexpr std::array<const char*, count> presetOrder = idsOf (indicesBy (&Parameter::presetPlace));

/** How many parameters the window shows in `area`. */
constexpr std::size_t countIn (Area area)
{
    std::size_t n = 0;
    for (const auto& parameter : table)
        if (parameter.area == area)
            ++n;
    return n;
}

constexpr bool isWellFormed()
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& p = table[i];
        if (indexOf (p.id) != i || p.name == nullptr || *p.name == 0 || p.help == nullptr || *p.help == 0)
            return false; // an identifier used twice, or a nameless or undocumented parameter
        if (! (p.minimum < p.maximum) || p.defaultValue < p.minimum || p.defaultValue > p.maximum)
            return false;
        if (p.windowPlace < 0 || p.windowPlace >= static_cast<int> (count) || p.presetPlace < 0
            || p.presetPlace >= static_cast<int> (count))
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (table[j].windowPlace == p.windowPlace || table[j].presetPlace == p.presetPlace)
                return false; // two parameters in one place
        const auto choices = numChoices (p);
        if (p.kind == Kind::choice
            && (choices < 2 || p.minimum != 0.0f || p.maximum != static_cast<float> (choices - 1)
                || p.interval != 1.0f))
            return false; // a choice runs over its entries' indices
        if (p.kind != Kind::choice && choices != 0)
            return false;
        if (p.kind == Kind::toggle && (p.minimum != 0.0f || p.maximum != 1.0f))
            return false;
        if ((p.kind == Kind::continuous) != (p.area != Area::bottomRow))
            return false; // sliders sit on the title line or in the grid, choices and the switch in the bottom row
    }
    return true;
}

static_assert (isWellFormed(), "each parameter needs a unique identifier, a name, a help line, a range holding its "
                               "default and a place of its own in the window and in the preset order");
} // namespace morvane::params
