// Build helper: corrects the scale points of choice parameters in a generated LV2 dsp.ttl.
//
// The generator writes an enumeration's scale points at normalised positions (0, 0.5, 1) while
// the parameter's range is its plain index range (0..n-1), so hosts would offer the wrong
// choices. Inside every enumeration block each "rdf:value v" becomes round(v * maximum).

#include <cmath>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string fixBlock (const std::string& block)
{
    if (block.find ("lv2:enumeration") == std::string::npos)
        return block;

    static const std::regex maximumPattern (R"(lv2:maximum\s+([-0-9.eE+]+))");
    static const std::regex minimumPattern (R"(lv2:minimum\s+([-0-9.eE+]+))");
    std::smatch match;
    if (! std::regex_search (block, match, maximumPattern))
        return block;
    const double maximum = std::stod (match[1].str());
    double minimum = 0.0;
    if (std::regex_search (block, match, minimumPattern))
        minimum = std::stod (match[1].str());

    static const std::regex valuePattern (R"(rdf:value\s+([-0-9.eE+]+))");
    std::string result;
    auto begin = block.cbegin();
    while (std::regex_search (begin, block.cend(), match, valuePattern))
    {
        const double normalised = std::stod (match[1].str());
        const long plain = std::lround (minimum + normalised * (maximum - minimum));
        result.append (begin, match[0].first);
        result += "rdf:value " + std::to_string (plain);
        begin = match[0].second;
    }
    result.append (begin, block.cend());
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: FixLv2ScalePoints path/to/dsp.ttl\n";
        return 2;
    }

    std::ifstream in (argv[1]);
    if (! in)
    {
        std::cerr << "FixLv2ScalePoints: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    in.close();

    // Blocks are separated by blank lines.
    std::string output;
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ("\n\n", start);
        end = end == std::string::npos ? text.size() : end + 2;
        output += fixBlock (text.substr (start, end - start));
        start = end;
    }

    std::ofstream out (argv[1], std::ios::trunc);
    out << output;
    if (! out)
    {
        std::cerr << "FixLv2ScalePoints: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
