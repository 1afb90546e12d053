// Arbitrary bytes as the body of the version catalogue, decoded as the version check decodes a
// download, then read and compared with this build's version.
#include "FuzzSupport.h"
#include "editor/UpdateCheck.h"

namespace
{
void checkComparison (const juce::String& a, const juce::String& b)
{
    const bool aNewer = morvane::update::isNewerVersion (a, b);
    const bool bNewer = morvane::update::isNewerVersion (b, a);
    if (aNewer && bNewer)
        morvane::fuzz::fail ("two versions are each newer than the other");
    if (morvane::update::isNewerVersion (a, a))
        morvane::fuzz::fail ("a version is newer than itself");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto body = juce::String::createStringFromData (data, static_cast<int> (size));
    const auto current = morvane::update::getCurrentVersion();

    if (const auto latest = morvane::update::readLatestVersion (body))
        checkComparison (*latest, current);

    checkComparison (body, current);
    return 0;
}
