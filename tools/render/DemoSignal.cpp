#include "DemoSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace morvane::render
{
namespace
{
/** A small xorshift generator with a fixed seed, so the demo is the same on every run. */
class NoiseSource
{
public:
    explicit NoiseSource (std::uint32_t seed) noexcept : state (seed != 0 ? seed : 1u) {}

    /** A value in [-1, 1). */
    double next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double> (state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state;
};

enum class Voice
{
    pluck,
    bar
};

struct Note
{
    double startSeconds;
    int midiNote;
    Voice voice;
    double velocity;
};

/** One four-second figure: two phrases separated by rests. */
constexpr std::array<Note, 11> figure { {
    { 0.00, 57, Voice::pluck, 0.9 },
    { 0.25, 64, Voice::pluck, 0.7 },
    { 0.50, 69, Voice::pluck, 0.8 },
    { 0.75, 72, Voice::bar, 0.9 },
    { 1.25, 67, Voice::pluck, 0.7 },
    { 1.50, 64, Voice::pluck, 0.6 },
    { 2.25, 76, Voice::bar, 1.0 },
    { 2.50, 60, Voice::pluck, 0.8 },
    { 2.75, 62, Voice::pluck, 0.7 },
    { 3.00, 64, Voice::pluck, 0.9 },
    { 3.00, 52, Voice::bar, 0.6 },
} };

constexpr double figureSeconds = 4.0;
constexpr double noteSeconds = 1.6;      // each note is rendered this long, then released
constexpr double silentEndSeconds = 0.5; // no note starts this close to the end of a long demo
constexpr double fadeOutSeconds = 0.02;
constexpr std::array<int, 3> figureTransposition { 0, 5, -2 };

double frequencyOf (int midiNote) noexcept { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

/** Karplus-Strong: a noise burst circulating through a delay line with a damped two-point average. */
void addPluck (std::vector<double>& out, std::size_t start, std::size_t length, double sampleRate, double frequency,
               double velocity, NoiseSource& noise)
{
    const auto period = static_cast<std::size_t> (std::max (2.0, std::round (sampleRate / frequency)));
    std::vector<double> line (period);

    // A softened burst: brighter for louder notes.
    double previous = 0.0;
    const double brightness = 0.3 + 0.6 * velocity;
    for (auto& sample : line)
    {
        previous += brightness * (noise.next() - previous);
        sample = previous;
    }

    constexpr double damping = 0.996;
    const double releaseSamples = 0.01 * sampleRate;
    std::size_t index = 0;

    for (std::size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const auto nextIndex = (index + 1) % period;
        const double value = line[index];
        line[index] = damping * 0.5 * (line[index] + line[nextIndex]);
        index = nextIndex;

        const double remaining = static_cast<double> (length - i);
        const double release = remaining < releaseSamples ? remaining / releaseSamples : 1.0;
        out[start + i] += velocity * value * release;
    }
}

/** A struck bar: four inharmonic partials decaying at their own rates, over a short noise click. */
void addBar (std::vector<double>& out, std::size_t start, std::size_t length, double sampleRate, double frequency,
             double velocity, NoiseSource& noise)
{
    struct Partial
    {
        double ratio, level, decaySeconds;
    };
    constexpr std::array<Partial, 4> partials {
        { { 1.0, 1.0, 0.6 }, { 2.76, 0.45, 0.25 }, { 5.40, 0.25, 0.12 }, { 8.93, 0.12, 0.06 } }
    };
    constexpr double clickSeconds = 0.004;
    const double twoPi = 2.0 * 3.14159265358979323846;
    const double releaseSamples = 0.01 * sampleRate;

    for (std::size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        double value = 0.0;

        for (const auto& partial : partials)
            if (frequency * partial.ratio < 0.45 * sampleRate)
                value += partial.level * std::exp (-t / partial.decaySeconds)
                         * std::sin (twoPi * frequency * partial.ratio * t);

        if (t < clickSeconds)
            value += 0.5 * noise.next() * (1.0 - t / clickSeconds);

        const double remaining = static_cast<double> (length - i);
        const double release = remaining < releaseSamples ? remaining / releaseSamples : 1.0;
        out[start + i] += 0.5 * velocity * value * release;
    }
}

constexpr double pi = 3.14159265358979323846;

/** Scales every channel together so the loudest sample is at `peak`. */
juce::AudioBuffer<float> normalised (const std::vector<std::vector<double>>& channels, double peak)
{
    double largest = 0.0;
    for (const auto& channel : channels)
        for (const double sample : channel)
            largest = std::max (largest, std::abs (sample));

    const double scale = largest > 0.0 ? peak / largest : 0.0;
    const auto numSamples = channels.front().size();
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (numSamples));
    for (std::size_t ch = 0; ch < channels.size(); ++ch)
        for (std::size_t i = 0; i < numSamples; ++i)
            buffer.setSample (static_cast<int> (ch), static_cast<int> (i),
                              static_cast<float> (channels[ch][i] * scale));
    return buffer;
}

/** A two-pole resonator at a moving centre frequency, with unity gain at its peak. */
struct Resonator
{
    double y1 = 0.0, y2 = 0.0;

    double process (double x, double frequency, double bandwidth, double sampleRate) noexcept
    {
        const double r = std::exp (-pi * bandwidth / sampleRate);
        const double theta = 2.0 * pi * frequency / sampleRate;
        const double y = (1.0 - r) * x + 2.0 * r * std::cos (theta) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** Spoken-voice-like: syllables of voiced vowels with fricative consonants between some of them. */
std::vector<double> synthesiseVoice (double sampleRate, std::size_t numSamples, NoiseSource& noise)
{
    struct Vowel
    {
        double f1, f2, f3;
    };
    constexpr std::array<Vowel, 5> vowels {
        { { 800, 1200, 2500 }, { 400, 2000, 2600 }, { 300, 2300, 3000 }, { 500, 900, 2400 }, { 350, 800, 2300 } }
    };
    // Two phrases of syllables: the vowel, whether a fricative leads in, and the syllable's length.
    struct Syllable
    {
        int vowel;
        bool fricative;
        double seconds;
    };
    constexpr std::array<Syllable, 9> syllables { { { 0, false, 0.22 },
                                                    { 2, true, 0.18 },
                                                    { 3, false, 0.26 },
                                                    { 1, true, 0.20 },
                                                    { 4, false, 0.30 },
                                                    { 1, false, 0.20 },
                                                    { 0, true, 0.24 },
                                                    { 2, false, 0.18 },
                                                    { 3, true, 0.32 } } };
    constexpr double pauseSeconds = 0.3, fricativeSeconds = 0.06, leadInSeconds = 0.05;
    constexpr int phraseBreak = 5; // the pause comes before this syllable

    std::vector<double> out (numSamples, 0.0);
    std::array<Resonator, 3> formants {};
    Resonator hiss;
    double phase = 0.0, glottal = 0.0;
    Vowel current = vowels[0];

    double t0 = leadInSeconds;
    for (std::size_t s = 0; s < syllables.size(); ++s)
    {
        if (static_cast<int> (s) == phraseBreak)
            t0 += pauseSeconds;

        const auto& syllable = syllables[s];
        const double voicedStart = t0 + (syllable.fricative ? fricativeSeconds : 0.0);
        const double end = voicedStart + syllable.seconds;
        const auto first = static_cast<std::size_t> (t0 * sampleRate);
        const auto last = std::min (numSamples, static_cast<std::size_t> (end * sampleRate));
        const auto& target = vowels[static_cast<std::size_t> (syllable.vowel)];

        for (std::size_t i = first; i < last; ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;

            // Formants glide to the vowel within about 30 ms.
            const double glide = 1.0 - std::exp (-1.0 / (0.01 * sampleRate));
            current.f1 += glide * (target.f1 - current.f1);
            current.f2 += glide * (target.f2 - current.f2);
            current.f3 += glide * (target.f3 - current.f3);

            double value = 0.0;
            if (t < voicedStart)
            {
                // A fricative: bright noise around 5 kHz.
                const double e = std::sin (pi * (t - t0) / fricativeSeconds);
                value = 0.6 * e * hiss.process (noise.next(), std::min (5000.0, 0.4 * sampleRate), 2500.0, sampleRate);
            }
            else
            {
                // Falling intonation over each phrase, a little jitter, a softened pulse train.
                const double phraseStart = static_cast<int> (s) < phraseBreak ? leadInSeconds : t0;
                const double f0 =
                    135.0 - 30.0 * std::min (1.0, (t - phraseStart) / 1.2) + 2.0 * std::sin (2 * pi * 5.0 * t);
                phase += f0 / sampleRate;
                if (phase >= 1.0)
                    phase -= 1.0;
                const double pulse = 1.0 - 2.0 * phase + 0.05 * noise.next();
                glottal += 0.35 * (pulse - glottal);

                const double position = (t - voicedStart) / syllable.seconds;
                const double envelope = std::min (1.0, position / 0.15) * std::min (1.0, (1.0 - position) / 0.25);
                value = envelope
                        * (formants[0].process (glottal, current.f1, 80.0, sampleRate)
                           + 0.6 * formants[1].process (glottal, current.f2, 100.0, sampleRate)
                           + 0.3 * formants[2].process (glottal, current.f3, 150.0, sampleRate));
            }
            out[i] += value;
        }
        t0 = end + 0.04;
    }
    return out;
}

/** A plucked line with overlapping notes. */
std::vector<double> synthesisePluckLine (double sampleRate, std::size_t numSamples, NoiseSource& noise)
{
    constexpr std::array<int, 8> notes { 52, 55, 57, 59, 62, 59, 57, 64 };
    constexpr double step = 0.28;
    std::vector<double> out (numSamples, 0.0);
    const auto length = static_cast<std::size_t> (1.2 * sampleRate);

    for (std::size_t n = 0; n < notes.size(); ++n)
    {
        const auto start = static_cast<std::size_t> (std::round ((0.02 + step * static_cast<double> (n)) * sampleRate));
        addPluck (out, start, length, sampleRate, frequencyOf (notes[n]), n % 2 == 0 ? 0.9 : 0.7, noise);
    }
    return out;
}

/** A held chord of sawtooth voices, three per note; the third is detuned and started differently on each side. */
std::vector<std::vector<double>> synthesisePad (double sampleRate, std::size_t numSamples, NoiseSource& noise)
{
    constexpr std::array<int, 4> notes { 48, 60, 64, 67 };
    constexpr std::array<std::array<double, 3>, 2> detuneCents { { { -7.0, 0.0, 6.0 }, { -7.0, 0.0, 9.0 } } };
    std::vector<std::vector<double>> out (2, std::vector<double> (numSamples, 0.0));
    const double seconds = static_cast<double> (numSamples) / sampleRate;

    for (std::size_t side = 0; side < 2; ++side)
    {
        // Two voices of each note start alike on both sides; the third has its own phase per side.
        double smoothed = 0.0;
        NoiseSource sharedPhases (0x50616421u);
        std::vector<double> phases;
        for (std::size_t v = 0; v < notes.size() * 3; ++v)
            phases.push_back (0.5 * ((v % 3 == 2 ? noise.next() : sharedPhases.next()) + 1.0));

        for (std::size_t i = 0; i < numSamples; ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            double value = 0.0;
            for (std::size_t n = 0; n < notes.size(); ++n)
                for (std::size_t d = 0; d < 3; ++d)
                {
                    auto& phase = phases[n * 3 + d];
                    phase += frequencyOf (notes[n]) * std::pow (2.0, detuneCents[side][d] / 1200.0) / sampleRate;
                    phase -= std::floor (phase);
                    value += 1.0 - 2.0 * phase;
                }
            // Soft at the top, a slow attack and release.
            smoothed += 0.25 * (value - smoothed);
            const double envelope = std::min (1.0, t / 0.4) * std::min (1.0, (seconds - t) / 0.3);
            out[side][i] = envelope * smoothed;
        }
    }
    return out;
}

/** Kick and snare in the middle, eighth-note hats a little to the right, at 120 BPM. */
std::vector<std::vector<double>> synthesiseDrums (double sampleRate, std::size_t numSamples, NoiseSource& noise)
{
    std::vector<std::vector<double>> out (2, std::vector<double> (numSamples, 0.0));
    const double seconds = static_cast<double> (numSamples) / sampleRate;
    auto add = [&] (double start, double length, double left, double right, auto&& voice)
    {
        const auto first = static_cast<std::size_t> (start * sampleRate);
        const auto count = static_cast<std::size_t> (length * sampleRate);
        for (std::size_t i = 0; i < count && first + i < numSamples; ++i)
        {
            const double value = voice (static_cast<double> (i) / sampleRate);
            out[0][first + i] += left * value;
            out[1][first + i] += right * value;
        }
    };

    for (double beat = 0.0; beat + 0.05 < seconds; beat += 0.5)
    {
        const bool backbeat = static_cast<int> (std::round (beat / 0.5)) % 2 == 1;
        if (! backbeat)
        {
            double phase = 0.0;
            add (beat, 0.35, 1.0, 1.0,
                 [&] (double t)
                 {
                     phase += (45.0 + 75.0 * std::exp (-t / 0.04)) / sampleRate;
                     return std::exp (-t / 0.12) * std::sin (2.0 * pi * phase);
                 });
        }
        else
        {
            double band = 0.0;
            add (beat, 0.25, 0.8, 0.8,
                 [&] (double t)
                 {
                     band += 0.5 * (noise.next() - band);
                     return std::exp (-t / 0.07) * (0.7 * band + 0.4 * std::sin (2.0 * pi * 190.0 * t));
                 });
        }

        for (const double offset : { 0.0, 0.25 })
        {
            double previous = 0.0;
            add (beat + offset, 0.08, 0.2, 0.3,
                 [&] (double t)
                 {
                     const double n = noise.next(), high = n - previous;
                     previous = n;
                     return std::exp (-t / 0.025) * high;
                 });
        }
    }
    return out;
}
} // namespace

juce::AudioBuffer<float> synthesiseDemo (double sampleRate, double seconds)
{
    const auto numSamples = static_cast<std::size_t> (std::max (1.0, std::round (sampleRate * seconds)));
    std::vector<double> mix (numSamples, 0.0);
    NoiseSource noise (0x4d6f7276u);

    const auto noteLength = static_cast<std::size_t> (noteSeconds * sampleRate);
    // A short demo keeps its last quarter free of note starts instead, so it is never silent.
    const double lastStart = seconds - std::min (silentEndSeconds, 0.25 * seconds);

    for (int repeat = 0; repeat * figureSeconds < lastStart; ++repeat)
    {
        const int transpose = figureTransposition[static_cast<std::size_t> (repeat) % figureTransposition.size()];

        for (const auto& note : figure)
        {
            const double startSeconds = repeat * figureSeconds + note.startSeconds;
            if (startSeconds >= lastStart)
                continue;

            const auto start = static_cast<std::size_t> (std::round (startSeconds * sampleRate));
            const double frequency = frequencyOf (note.midiNote + transpose);

            if (note.voice == Voice::pluck)
                addPluck (mix, start, noteLength, sampleRate, frequency, note.velocity, noise);
            else
                addBar (mix, start, noteLength, sampleRate, frequency, note.velocity, noise);
        }
    }

    const auto fadeSamples = std::min (numSamples, static_cast<std::size_t> (fadeOutSeconds * sampleRate));
    for (std::size_t i = 0; i < fadeSamples; ++i)
        mix[numSamples - 1 - i] *= static_cast<double> (i) / static_cast<double> (fadeSamples);

    double peak = 0.0;
    for (const double sample : mix)
        peak = std::max (peak, std::abs (sample));

    const double scale = peak > 0.0 ? demoPeak / peak : 0.0;

    juce::AudioBuffer<float> buffer (1, static_cast<int> (numSamples));
    auto* samples = buffer.getWritePointer (0);
    for (std::size_t i = 0; i < numSamples; ++i)
        samples[i] = static_cast<float> (mix[i] * scale);

    return buffer;
}

std::vector<MeasurementItem> synthesiseMeasurementSet (double sampleRate)
{
    const auto numSamples = static_cast<std::size_t> (std::round (measurementItemSeconds * sampleRate));
    NoiseSource noise (0x5365740au);

    const auto voice = synthesiseVoice (sampleRate, numSamples, noise);
    const auto pluck = synthesisePluckLine (sampleRate, numSamples, noise);
    const auto pad = synthesisePad (sampleRate, numSamples, noise);
    const auto drums = synthesiseDrums (sampleRate, numSamples, noise);

    const auto demo = synthesiseDemo (sampleRate, measurementItemSeconds);
    std::vector<double> centred (numSamples, 0.0);
    for (std::size_t i = 0; i < numSamples && i < static_cast<std::size_t> (demo.getNumSamples()); ++i)
        centred[i] = demo.getSample (0, static_cast<int> (i));

    // Each part at its own peak first, so the mix's balance does not hang on the synthesis levels.
    auto peakOf = [] (const std::vector<double>& samples)
    {
        double peak = 0.0;
        for (const double sample : samples)
            peak = std::max (peak, std::abs (sample));
        return peak > 0.0 ? peak : 1.0;
    };
    const double voiceScale = 1.0 / peakOf (voice), pluckScale = 1.0 / peakOf (pluck);
    const double padScale = 1.0 / std::max (peakOf (pad[0]), peakOf (pad[1]));
    const double drumScale = 1.0 / std::max (peakOf (drums[0]), peakOf (drums[1]));

    std::vector<std::vector<double>> mix (2, std::vector<double> (numSamples, 0.0));
    for (std::size_t i = 0; i < numSamples; ++i)
    {
        const double v = 0.45 * voiceScale * voice[i], p = 0.4 * pluckScale * pluck[i];
        mix[0][i] = v + p + 0.25 * padScale * pad[0][i] + 0.45 * drumScale * drums[0][i];
        mix[1][i] = v + 0.35 * p + 0.25 * padScale * pad[1][i] + 0.45 * drumScale * drums[1][i];
    }

    std::vector<MeasurementItem> set;
    set.push_back ({ "voice", normalised ({ voice }, measurementPeak) });
    set.push_back ({ "pluck", normalised ({ pluck }, measurementPeak) });
    set.push_back ({ "pad", normalised (pad, measurementPeak) });
    set.push_back ({ "drums", normalised (drums, measurementPeak) });
    set.push_back ({ "centred", normalised ({ centred }, measurementPeak) });
    set.push_back ({ "mix", normalised (mix, measurementPeak) });
    return set;
}

juce::AudioBuffer<float> itemForInput (const juce::AudioBuffer<float>& item, int numInputChannels)
{
    const auto n = static_cast<std::size_t> (item.getNumSamples());
    const bool stereoItem = item.getNumChannels() > 1;
    auto left = [&] (std::size_t i) { return static_cast<double> (item.getSample (0, static_cast<int> (i))); };
    auto right = [&] (std::size_t i)
    { return static_cast<double> (item.getSample (stereoItem ? 1 : 0, static_cast<int> (i))); };

    std::vector<std::vector<double>> channels (static_cast<std::size_t> (numInputChannels),
                                               std::vector<double> (n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
    {
        const double mid = 0.5 * (left (i) + right (i));
        if (numInputChannels == 1)
            channels[0][i] = mid;
        else if (numInputChannels == 2)
        {
            channels[0][i] = left (i);
            channels[1][i] = right (i);
        }
        else
        {
            channels[0][i] = stereoItem ? left (i) : 0.0;
            channels[1][i] = stereoItem ? right (i) : 0.0;
            channels[2][i] = mid;
        }
    }
    return normalised (channels, measurementPeak);
}
} // namespace morvane::render
