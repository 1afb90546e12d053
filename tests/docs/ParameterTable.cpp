// The manual's parameter table, made from the processor's own parameters (their IDs, names,
// ranges, defaults and units as a host sees them), so the manual cannot drift from the code.
//
//   morvane_parameter_table                 prints the table (Markdown)
//   morvane_parameter_table --check FILE    exit 1 when FILE's table differs; prints the fresh one
//   morvane_parameter_table --update FILE   writes the fresh table into FILE
//
// The table sits in FILE between the lines "<!-- parameter-table:begin -->" and
// "<!-- parameter-table:end -->".

#include "shell/MorvaneAudioProcessor.h"

#include <iostream>
#include <optional>

namespace
{
const juce::String beginMarker = "<!-- parameter-table:begin -->";
const juce::String endMarker = "<!-- parameter-table:end -->";

juce::String formatNumber (float value)
{
    // Shortest text that reads back to the same float: 0.25, 420, -24, 0.001.
    auto text = juce::String (value, 6);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

juce::String makeTable()
{
    MorvaneAudioProcessor processor;
    juce::String table;
    table << "| ID | Name | Range | Default | Unit |\n";
    table << "| --- | --- | --- | --- | --- |\n";

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        juce::String range, defaultText;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            range = choice->choices.joinIntoString (", ");
            defaultText = choice->choices[juce::roundToInt (ranged->convertFrom0to1 (ranged->getDefaultValue()))];
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            range = "Off, On";
            defaultText = ranged->getDefaultValue() >= 0.5f ? "On" : "Off";
        }
        else
        {
            const auto& r = ranged->getNormalisableRange();
            range = formatNumber (r.start) + " to " + formatNumber (r.end);
            if (r.interval > 0.0f)
                range << " in steps of " << formatNumber (r.interval);
            defaultText = formatNumber (ranged->convertFrom0to1 (ranged->getDefaultValue()));
        }

        const auto unit = ranged->getLabel().isEmpty() ? juce::String ("-") : ranged->getLabel();
        table << "| `" << ranged->getParameterID() << "` | " << ranged->getName (100) << " | " << range << " | "
              << defaultText << " | " << unit << " |\n";
    }
    return table;
}

/** The file's text split around the table: before (up to the begin marker's line), the table, after. */
struct Split
{
    juce::String before, table, after;
};

std::optional<Split> splitAtMarkers (const juce::String& text)
{
    const int begin = text.indexOf (beginMarker);
    const int end = text.indexOf (endMarker);
    if (begin < 0 || end < begin)
        return std::nullopt;

    const int tableStart = text.indexOfChar (begin, '\n') + 1;
    return Split { text.substring (0, tableStart), text.substring (tableStart, end), text.substring (end) };
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto fresh = makeTable();

    if (argc == 1)
    {
        std::cout << fresh;
        return 0;
    }

    const juce::String mode (argv[1]);
    if (argc != 3 || (mode != "--check" && mode != "--update"))
    {
        std::cerr << "usage: morvane_parameter_table [--check FILE | --update FILE]" << std::endl;
        return 2;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto text = file.loadFileAsString();
    const auto split = splitAtMarkers (text);
    if (! split)
    {
        std::cerr << file.getFullPathName() << ": no table between " << beginMarker << " and " << endMarker
                  << std::endl;
        return 1;
    }

    if (mode == "--update")
    {
        if (split->table == fresh)
            return 0;
        if (! file.replaceWithText (split->before + fresh + split->after, false, false, "\n"))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << "updated the parameter table in " << file.getFullPathName() << std::endl;
        return 0;
    }

    if (split->table != fresh)
    {
        std::cerr << file.getFullPathName() << ": the parameter table differs from the code's parameters.\n"
                  << "Run scripts/make-pictures.sh (it refreshes the table) or paste this table between the markers:\n\n"
                  << fresh << std::endl;
        return 1;
    }

    std::cout << "the parameter table matches the code's " << fresh.retainCharacters ("\n").length() - 2
              << " parameters" << std::endl;
    return 0;
}
