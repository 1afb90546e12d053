#include "Chart.h"

#include "editor/MorvaneAudioProcessorEditor.h"

#include <type_traits>
#include <utility>

namespace morvane::render
{
namespace
{
// The chart is the editor's own component. Detecting it, rather than naming it outright, keeps the
// renderer building while the editor does not offer it, and says so at run time.
template <typename Editor, typename = void>
struct ChartOf
{
    static constexpr bool available = false;
};

template <typename Editor>
struct ChartOf<Editor,
               std::void_t<decltype (std::declval<typename Editor::SoundFieldChart&>().setPoints (
                               std::declval<const SoundFieldPoints&>())),
                           decltype (std::declval<typename Editor::SoundFieldChart&>().renderToImage (0, 0))>>
{
    static constexpr bool available = true;
    using Type = typename Editor::SoundFieldChart;
};

template <typename Chart, typename = void>
struct HasShowOutput : std::false_type
{
};

template <typename Chart>
struct HasShowOutput<Chart, std::void_t<decltype (std::declval<Chart&>().showOutput)>> : std::true_type
{
};

template <typename Editor>
juce::Image drawChart (const MorvaneAudioProcessor& processor)
{
    if constexpr (ChartOf<Editor>::available)
    {
        typename ChartOf<Editor>::Type chart;
        if constexpr (HasShowOutput<typename ChartOf<Editor>::Type>::value)
            chart.showOutput = true;

        chart.setPoints (processor.getSoundFieldPoints (true));
        return chart.renderToImage (chartSize, chartSize);
    }
    else
    {
        juce::ignoreUnused (processor);
        return {};
    }
}
} // namespace

bool isChartAvailable() noexcept { return ChartOf<MorvaneAudioProcessorEditor>::available; }

juce::Image renderOutputChart (const MorvaneAudioProcessor& processor)
{
    return drawChart<MorvaneAudioProcessorEditor> (processor);
}
} // namespace morvane::render
