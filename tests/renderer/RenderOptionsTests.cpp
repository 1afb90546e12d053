#include "RenderOptions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace morvane::render;

namespace
{
juce::StringArray split (const juce::String& commandLine)
{
    return juce::StringArray::fromTokens (commandLine, " ", "\"");
}

ParseResult parse (const juce::String& commandLine)
{
    auto args = split (commandLine);
    for (auto& arg : args)
        arg = arg.unquoted();
    return parseCommandLine (args);
}

struct ValidCase
{
    const char* commandLine;
    std::function<void (const Options&)> check;
};

struct InvalidCase
{
    const char* commandLine;
    const char* errorContains;
};
} // namespace

TEST (RenderOptions, ValidCommandLinesGiveTheirOptions)
{
    const ValidCase cases[] = {
        { "-o out.wav",
          [] (const Options& o)
          {
              EXPECT_TRUE (o.isDemo());
              EXPECT_EQ (o.outputPath, "out.wav");
              EXPECT_FALSE (o.layout.has_value());
              EXPECT_EQ (o.blockSize, 512);
              EXPECT_EQ (o.bits, 32);
              EXPECT_FALSE (o.tailSeconds.has_value());
              EXPECT_FALSE (o.hostBypass);
              EXPECT_FALSE (o.acceptTruncated);
          } },
        { "in.aiff --output OUT.WAV",
          [] (const Options& o)
          {
              EXPECT_EQ (o.inputPath, "in.aiff");
              EXPECT_EQ (o.outputPath, "OUT.WAV");
          } },
        { "-o out.wav in.wav --layout mono-lcr",
          [] (const Options& o)
          {
              EXPECT_EQ (o.inputPath, "in.wav");
              EXPECT_EQ (o.layout, MorvaneLayout::monoToLcr);
          } },
        { "-o out.wav --layout LCR-LCR", [] (const Options& o) { EXPECT_EQ (o.layout, MorvaneLayout::lcrToLcr); } },
        { "-o out.wav --set haloHpf=800 --set \"outputMode=Halo Only\" --set outputGain=-3",
          [] (const Options& o) {
              EXPECT_EQ (o.parameterSettings,
                         juce::StringArray ({ "haloHpf=800", "outputMode=Halo Only", "outputGain=-3" }));
          } },
        { "-o out.wav --block 1 --tail 0 --bits 16",
          [] (const Options& o)
          {
              EXPECT_EQ (o.blockSize, 1);
              EXPECT_EQ (o.tailSeconds, 0.0);
              EXPECT_EQ (o.bits, 16);
          } },
        { "-o out.wav --block 65536 --tail 2.5 --bits 24",
          [] (const Options& o)
          {
              EXPECT_EQ (o.blockSize, 65536);
              EXPECT_EQ (o.tailSeconds, 2.5);
              EXPECT_EQ (o.bits, 24);
          } },
        { "-o out.wav --rate 44100 --seconds 2.5",
          [] (const Options& o)
          {
              EXPECT_EQ (o.demoSampleRate, 44100.0);
              EXPECT_EQ (o.demoSeconds, 2.5);
          } },
        { "in.wav -o out.wav --host-bypass --state a.state --save-state b.state --preset Wide --chart c.png",
          [] (const Options& o)
          {
              EXPECT_TRUE (o.hostBypass);
              EXPECT_EQ (o.statePath, "a.state");
              EXPECT_EQ (o.saveStatePath, "b.state");
              EXPECT_EQ (o.presetName, "Wide");
              EXPECT_EQ (o.chartPath, "c.png");
          } },
        { "in.wav -o out.wav --accept-truncated", [] (const Options& o) { EXPECT_TRUE (o.acceptTruncated); } },
        { "-o out.wav --preset-file shared.morvanepreset",
          [] (const Options& o)
          {
              EXPECT_EQ (o.presetFilePath, "shared.morvanepreset");
              EXPECT_TRUE (o.presetName.isEmpty());
          } },
        { "--help", [] (const Options& o) { EXPECT_TRUE (o.showHelp); } },
        { "--version", [] (const Options& o) { EXPECT_TRUE (o.showVersion); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        const auto result = parse (c.commandLine);
        ASSERT_TRUE (result.wasOk()) << result.error;
        EXPECT_EQ (result.exitCode, exitStatus::success);
        c.check (result.options);
    }
}

TEST (RenderOptions, InvalidCommandLinesAreUsageErrorsThatSayWhy)
{
    const InvalidCase cases[] = {
        { "", "no output file" },
        { "in.wav", "no output file" },
        { "-o", "-o needs a value" },
        { "-o out.wav --frobnicate", "unknown option '--frobnicate'" },
        { "-o out.wav -x", "unknown option '-x'" },
        { "-o out.wav -o other.wav", "more than once" },
        { "a.wav b.wav -o out.wav", "more than one input" },
        { "-o out.aiff", "needs a .wav name" },
        { "-o out.wav --layout surround", "valid layouts: mono-stereo, stereo-stereo, mono-lcr, lcr-lcr" },
        { "-o out.wav --set amount", "--set needs ID=VALUE" },
        { "-o out.wav --set =0.5", "--set needs ID=VALUE" },
        { "-o out.wav --set", "--set needs a value" },
        { "-o out.wav --block 0", "--block takes" },
        { "-o out.wav --block 1.5", "--block takes" },
        { "-o out.wav --block many", "--block takes" },
        { "-o out.wav --block 70000", "--block takes" },
        { "-o out.wav --tail -1", "--tail takes" },
        { "-o out.wav --tail 1s", "--tail takes" },
        { "-o out.wav --tail nan", "--tail takes" },
        { "-o out.wav --bits 8", "--bits takes 16, 24 or 32" },
        { "-o out.wav --rate 1000", "--rate takes" },
        { "-o out.wav --rate 44100.5", "--rate takes" },
        { "-o out.wav --seconds 0", "--seconds takes" },
        { "-o out.wav --seconds 1e9", "--seconds takes" },
        { "in.wav -o out.wav --rate 44100", "demo only" },
        { "in.wav -o out.wav --seconds 3", "demo only" },
        { "-o out.wav --accept-truncated", "--accept-truncated applies to an input file" },
        { "-o out.wav --preset \"  \"", "--preset needs a preset name" },
        { "-o out.wav --preset-file \"\"", "--preset-file needs a file name" },
        { "-o out.wav --preset-file", "--preset-file needs a value" },
        { "-o out.wav --preset Wide --preset-file a.morvanepreset", "give one of them" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        const auto result = parse (c.commandLine);
        EXPECT_FALSE (result.wasOk());
        EXPECT_EQ (result.exitCode, exitStatus::usage);
        EXPECT_TRUE (result.error.contains (c.errorContains)) << result.error;
        EXPECT_FALSE (result.error.containsChar ('\n')) << "errors are one line";
    }
}

TEST (RenderOptions, LayoutsFollowTheInputChannelCount)
{
    EXPECT_EQ (getDefaultLayout (1), MorvaneLayout::monoToStereo);
    EXPECT_EQ (getDefaultLayout (2), MorvaneLayout::stereoToStereo);
    EXPECT_EQ (getDefaultLayout (3), MorvaneLayout::lcrToLcr);
    EXPECT_FALSE (getDefaultLayout (0).has_value());
    EXPECT_FALSE (getDefaultLayout (4).has_value());

    for (const auto layout : { MorvaneLayout::monoToStereo, MorvaneLayout::stereoToStereo, MorvaneLayout::monoToLcr,
                               MorvaneLayout::lcrToLcr })
    {
        EXPECT_EQ (layoutFromName (getLayoutName (layout)), layout);
        EXPECT_LE (getNumInputChannels (layout), getNumOutputChannels (layout));
    }
}
