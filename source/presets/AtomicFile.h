#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace morvane
{
/**
    The one way the project writes a file: the content goes to a hidden temporary file beside the
    target, which replaces the target in one step on commit. A reader sees the old file or the new
    one, never part of one, and a write that fails or is interrupted leaves the old file as it was.
    The temporary file is deleted unless committed. A file that is replaced keeps its permissions
    (on Windows its attributes and access rights).
*/
class AtomicFile
{
public:
    explicit AtomicFile (const juce::File& target);
    ~AtomicFile();

    /** Creates the temporary file and opens a stream on it; fails with a one-line reason. */
    juce::Result open();

    /** The open stream, or nullptr before open() or after release. */
    juce::FileOutputStream* getStream() const noexcept { return stream.get(); }

    /** Hands the stream to an owner that will delete it (a format writer); keep a raw pointer to check it. */
    std::unique_ptr<juce::FileOutputStream> releaseStream() noexcept { return std::move (stream); }

    /** Closes any stream still held and puts the temporary file in the target's place. */
    juce::Result commit();

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

private:
    juce::File target;
    juce::File temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (AtomicFile)
};

/** Replaces (or creates) `file` with `size` bytes through an AtomicFile; the failure is one line that
    names the file or its folder. */
juce::Result replaceFileAtomically (const juce::File& file, const void* data, size_t size);
} // namespace morvane
