// Runs a fuzz target over files, without libFuzzer: every file named, and every file inside every
// folder named, once. The normal test run uses it to replay the seed corpus and every input that
// once made a target fail.
#include "FuzzSupport.h"

#include <juce_core/juce_core.h>

int main (int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File item (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        juce::Array<juce::File> files;
        if (item.isDirectory())
            files = item.findChildFiles (juce::File::findFiles, true);
        else if (item.existsAsFile())
            files.add (item);
        else
        {
            std::fprintf (stderr, "no such file or folder: %s\n", argv[i]);
            return 1;
        }
        files.sort();
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            if (! file.loadFileAsData (bytes))
            {
                std::fprintf (stderr, "could not read %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            // Named before it runs, so a failing input is named even when the target aborts.
            std::printf ("%s\n", file.getFullPathName().toRawUTF8());
            std::fflush (stdout);
            LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
            ++replayed;
        }
    }
    std::printf ("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
