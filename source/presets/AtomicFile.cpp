#include "AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace morvane
{
namespace
{
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

juce::String describe (const std::error_code& error) { return juce::String (error.message()).toLowerCase(); }

/** A hidden sibling of the target with a random suffix. */
juce::File makeTemporarySibling (const juce::File& target)
{
    // A generator of its own: the shared one is not safe to call from two threads at once.
    juce::Random random;
    const auto suffix = juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16);
    return target.getSiblingFile ("." + target.getFileName() + ".tmp-" + suffix.substring (0, 8));
}
} // namespace

AtomicFile::AtomicFile (const juce::File& targetFile) : target (targetFile) {}

AtomicFile::~AtomicFile()
{
    stream.reset();
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
}

juce::Result AtomicFile::open()
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": the folder "
                                   + folder.getFullPathName() + " does not exist");

    if (target.isDirectory())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": it is a folder");

    // A name no file has yet, so no other file is ever written into or removed.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto candidate = makeTemporarySibling (target);

        std::error_code error;
        if (std::filesystem::exists (toPath (candidate), error))
            continue;

        auto opened = std::make_unique<juce::FileOutputStream> (candidate);
        if (opened->failedToOpen())
            return juce::Result::fail ("cannot write in " + folder.getFullPathName() + ": "
                                       + opened->getStatus().getErrorMessage().toLowerCase());

        temporary = candidate;
        stream = std::move (opened);
        return juce::Result::ok();
    }

    return juce::Result::fail ("cannot create a temporary file in " + folder.getFullPathName());
}

juce::Result AtomicFile::commit()
{
    if (stream != nullptr)
    {
        stream->flush();
        const auto status = stream->getStatus();
        stream.reset();
        if (status.failed())
            return juce::Result::fail ("writing " + target.getFullPathName() + " failed: " + status.getErrorMessage());
    }

    if (temporary == juce::File() || ! temporary.existsAsFile())
        return juce::Result::fail ("writing " + target.getFullPathName() + " failed: the temporary file is gone");

#if JUCE_WINDOWS
    // The framework replaces an existing file with ReplaceFile, which keeps its attributes and
    // access rights. Another program (a virus scanner, an indexer) may hold the target for a
    // moment, so that is tried a few times; the rename below is the last try and gives the reason.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        if (temporary.replaceFileIn (target))
        {
            committed = true;
            return juce::Result::ok();
        }
        juce::Thread::sleep (100);
    }
#else
    // The new file takes the permissions of the one it replaces. Should that fail, the file is
    // still written, with the permissions a new file gets.
    std::error_code statusError;
    const auto targetStatus = std::filesystem::status (toPath (target), statusError);
    if (! statusError && std::filesystem::exists (targetStatus))
        std::filesystem::permissions (toPath (temporary), targetStatus.permissions(), statusError);
#endif

    // rename() replaces the target in one step, so the old file stays until the new one is whole.
    std::error_code error;
    std::filesystem::rename (toPath (temporary), toPath (target), error);
    if (error)
        return juce::Result::fail ("cannot replace " + target.getFullPathName() + ": " + describe (error));

    committed = true;
    return juce::Result::ok();
}

juce::Result replaceFileAtomically (const juce::File& file, const void* data, size_t size)
{
    AtomicFile staged (file);
    if (const auto opened = staged.open(); opened.failed())
        return opened;

    if (! staged.getStream()->write (data, size))
        return juce::Result::fail ("writing " + file.getFullPathName()
                                   + " failed: " + staged.getStream()->getStatus().getErrorMessage());

    return staged.commit();
}
} // namespace morvane
