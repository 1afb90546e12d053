// Checks the manual's factory bank section against the bank itself, so the manual cannot drift from
// the code: every preset, in bank order, with its heading, its chart picture, its "when to reach for
// it" line and its promises as the code has them, and its row in the overview table; and no preset
// the bank lacks.
// The section (figures and pictures) is written by scripts/measure-presets.sh.
//
//   morvane_factory_bank_section --check MANUAL.md    exit 1 with a list of differences

#include "presets/FactoryPresets.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string beginMarker = "<!-- factory-bank:begin -->";
const std::string endMarker = "<!-- factory-bank:end -->";

/** The anchor and picture name of a preset: lower case, every run of other characters one '-'. */
std::string slugOf (const std::string& name)
{
    std::string slug;
    for (const char c : name)
    {
        if (std::isalnum (static_cast<unsigned char> (c)))
            slug += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        else if (! slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (! slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream (text);
    for (std::string line; std::getline (stream, line);)
        lines.push_back (line);
    return lines;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3 || std::string (argv[1]) != "--check")
    {
        std::cerr << "usage: morvane_factory_bank_section --check MANUAL.md" << std::endl;
        return 2;
    }

    const std::filesystem::path manual (argv[2]);
    std::ifstream in (manual);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const auto text = buffer.str();

    const auto begin = text.find (beginMarker);
    const auto end = text.find (endMarker);
    if (! in || begin == std::string::npos || end == std::string::npos || end < begin)
    {
        std::cerr << manual << ": no factory bank section between " << beginMarker << " and " << endMarker << std::endl;
        return 1;
    }

    const auto lines = linesOf (text.substr (begin, end - begin));
    std::vector<std::string> problems;

    // The headings of the section are exactly the bank's names, in its order.
    std::vector<std::size_t> headings;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind ("### ", 0) == 0)
            headings.push_back (i);

    if (headings.size() != morvane::presets::factoryBank.size())
        problems.push_back ("the section has " + std::to_string (headings.size()) + " presets, the bank "
                            + std::to_string (morvane::presets::factoryBank.size()));

    for (std::size_t p = 0; p < morvane::presets::factoryBank.size(); ++p)
    {
        const auto& preset = morvane::presets::factoryBank[p];
        const std::string name (preset.name), when (preset.whenToUse), slug = slugOf (name);

        const auto overviewRow = "| [" + name + "](#" + slug + ") | " + preset.layout + " | " + when + " |";
        if (text.substr (begin, end - begin).find (overviewRow) == std::string::npos)
            problems.push_back (name + ": no overview row \"" + overviewRow + "\"");

        if (p >= headings.size() || lines[headings[p]] != "### " + name)
        {
            problems.push_back ("preset " + std::to_string (p + 1) + " should be headed \"### " + name + "\"");
            continue;
        }

        const auto sectionEnd = p + 1 < headings.size() ? headings[p + 1] : lines.size();
        bool hasWhen = false, hasPicture = false, hasPromise = false;
        const auto promised = "Promised (and tested): " + morvane::presets::describePromises (preset) + ".";
        const auto picture = "images/preset-" + slug + ".png";
        for (auto i = headings[p] + 1; i < sectionEnd; ++i)
        {
            hasWhen = hasWhen || lines[i] == when;
            hasPromise = hasPromise || lines[i] == promised;
            hasPicture = hasPicture || lines[i].find ("](" + picture + ")") != std::string::npos;
        }

        if (! hasWhen)
            problems.push_back (name + ": the line \"" + when + "\" is missing or differs");
        if (! hasPromise)
            problems.push_back (name + ": the line \"" + promised + "\" is missing or differs");
        if (! hasPicture)
            problems.push_back (name + ": no picture " + picture);
        else if (! std::filesystem::exists (manual.parent_path() / picture))
            problems.push_back (name + ": " + picture + " does not exist");
    }

    if (! problems.empty())
    {
        std::cerr << manual << ": the factory bank section differs from the bank in the code:\n";
        for (const auto& problem : problems)
            std::cerr << "  " << problem << "\n";
        std::cerr << "Run scripts/measure-presets.sh to measure the bank and rewrite the section." << std::endl;
        return 1;
    }

    std::cout << "the factory bank section matches the code's " << morvane::presets::factoryBank.size() << " presets"
              << std::endl;
    return 0;
}
