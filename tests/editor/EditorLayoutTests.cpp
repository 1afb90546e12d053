// Where every control sits: the default window, the smallest and largest windows, the size
// limits, and the Mix control's place on the title line.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using Access = MorvaneEditorTestAccess;
using Editor = MorvaneAudioProcessorEditor;
using juce::Rectangle;

namespace
{
class EditorLayout : public ::testing::Test
{
protected:
    MorvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor { static_cast<Editor*> (processor.createEditor()) };
};

/** The grid's lines, left and right cell of each. */
const std::array<std::array<const char*, 2>, 6> gridLines { { { "amount", "sourcePan" },
                                                              { "centerBlur", "offCenterBlur" },
                                                              { "centerSensitivity", "haloHpf" },
                                                              { "air", "diffusion" },
                                                              { "reflections", "spread" },
                                                              { "outputGain", "transientProtect" } } };
} // namespace

TEST_F (EditorLayout, DefaultWindowMatchesTheWorkedExample)
{
    auto& e = *editor;
    ASSERT_EQ (e.getWidth(), 720);
    ASSERT_EQ (e.getHeight(), 410);

    struct Case
    {
        const char* name;
        juce::Component& component;
        Rectangle<int> expected;
    };
    const Case cases[] = {
        { "presetLabel", Access::presetLabel (e), { 540, 16, 166, 14 } },
        { "presetButton", Access::presetButton (e), { 540, 30, 166, 20 } },
        { "titleLabel", Access::titleLabel (e), { 12, 12, 518, 25 } },
        { "subtitleLabel", Access::subtitleLabel (e), { 12, 37, 426, 16 } },
        { "undoButton", Access::undoButton (e), { 140, 14, 24, 20 } },
        { "redoButton", Access::redoButton (e), { 166, 14, 24, 20 } },
        { "slotAButton", Access::slotAButton (e), { 444, 37, 20, 17 } },
        { "slotBButton", Access::slotBButton (e), { 464, 37, 20, 17 } },
        { "copyButton", Access::copyButton (e), { 488, 37, 42, 17 } },
        { "qualityBox", Access::qualityBox (e), { 20, 364, 128, 26 } },
        { "outputModeBox", Access::outputModeBox (e), { 154, 364, 128, 26 } },
        { "bypassButton", Access::bypassButton (e), { 288, 364, 96, 26 } },
        { "soundFieldChart", Access::chart (e), { 452, 70, 248, 248 } },
        { "inputButton", Access::inputButton (e), { 452, 366, 122, 24 } },
        { "outputButton", Access::outputButton (e), { 578, 366, 122, 24 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component.getBounds(), c.expected) << c.name;

    for (int line = 0; line < 6; ++line)
    {
        for (int side = 0; side < 2; ++side)
        {
            const auto* id = gridLines[(size_t) line][(size_t) side];
            const int x = side == 0 ? 20 : 229;
            EXPECT_EQ (Access::caption (e, id).getBounds(), Rectangle<int> (x, 70 + 44 * line, 199, 15)) << id;
            EXPECT_EQ (Access::slider (e, id).getBounds(), Rectangle<int> (x, 85 + 44 * line, 199, 27)) << id;
            EXPECT_EQ (Access::slider (e, id).getTextBoxWidth(), 66) << id;
            EXPECT_EQ (Access::slider (e, id).getTextBoxHeight(), 20) << id;
            EXPECT_EQ (Access::slider (e, id).getTextBoxPosition(), juce::Slider::TextBoxRight) << id;
            EXPECT_TRUE (Access::slider (e, id).isTextBoxEditable()) << id;
        }
    }
}

TEST_F (EditorLayout, GridAndChartFollowTheWindowSize)
{
    struct Case
    {
        int width, height;
        int rowHeight, captionHeight, sliderHeight, columnWidth, comboWidth, chartSide, textBoxWidth;
    };
    const Case cases[] = {
        { 600, 330, 33, 13, 20, 161, 112, 204, 66 },
        { 720, 410, 42, 15, 27, 199, 128, 248, 66 },
        { 1400, 900, 42, 15, 27, 491, 128, 344, 66 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);

        auto& amountCaption = Access::caption (*editor, "amount");
        auto& amountSlider = Access::slider (*editor, "amount");
        auto& centerBlurCaption = Access::caption (*editor, "centerBlur");
        EXPECT_EQ (centerBlurCaption.getY() - amountCaption.getY(), c.rowHeight + 2);
        EXPECT_EQ (amountCaption.getHeight(), c.captionHeight);
        EXPECT_EQ (amountSlider.getHeight(), c.sliderHeight);
        EXPECT_EQ (amountSlider.getTextBoxWidth(), c.textBoxWidth);
        EXPECT_EQ (amountCaption.getWidth(), c.columnWidth);
        EXPECT_EQ (Access::qualityBox (*editor).getWidth(), c.comboWidth);
        EXPECT_EQ (Access::outputModeBox (*editor).getWidth(), c.comboWidth);

        auto& chart = Access::chart (*editor);
        EXPECT_EQ (chart.getWidth(), c.chartSide);
        EXPECT_EQ (chart.getHeight(), c.chartSide);
    }

    // The chart column is 360 wide at the largest size: the chart sits 8 inside it, the
    // buttons span it.
    auto& in = Access::inputButton (*editor);
    auto& out = Access::outputButton (*editor);
    EXPECT_EQ (out.getRight() - in.getX(), 344);
    EXPECT_EQ (Access::chart (*editor).getX(), in.getX());
}

TEST_F (EditorLayout, SizeIsLimitedToTheAllowedRange)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());

    struct Case
    {
        Rectangle<int> requested, expected;
    };
    const Case cases[] = {
        { { 0, 0, 100, 100 }, { 0, 0, 600, 330 } },
        { { 0, 0, 5000, 5000 }, { 0, 0, 1400, 900 } },
        { { 0, 0, 599, 901 }, { 0, 0, 600, 900 } },
        { { 0, 0, 1000, 600 }, { 0, 0, 1000, 600 } },
    };
    for (const auto& c : cases)
    {
        constrainer->setBoundsForComponent (editor.get(), c.requested, false, false, true, true);
        EXPECT_EQ (editor->getBounds(), c.expected) << c.requested.toString();
    }
}

TEST_F (EditorLayout, MixSitsOnTheTitleLineClearOfEveryOtherControlAtEverySize)
{
    auto& e = *editor;
    auto& mixCaption = Access::caption (e, "mix");
    auto& mixSlider = Access::slider (e, "mix");
    auto& title = Access::titleLabel (e);

    std::vector<juce::Component*> others {
        &Access::undoButton (e),  &Access::redoButton (e),    &Access::slotAButton (e),  &Access::slotBButton (e),
        &Access::copyButton (e),  &Access::subtitleLabel (e), &Access::presetLabel (e),  &Access::presetButton (e),
        &Access::qualityBox (e),  &Access::outputModeBox (e), &Access::bypassButton (e), &Access::chart (e),
        &Access::inputButton (e), &Access::outputButton (e)
    };
    for (auto& [id, row] : Access::rows (e))
        if (id != "mix")
        {
            others.push_back (&row->label);
            others.push_back (&row->slider);
        }

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (title.getFont(), title.getText(), 0.0f, 0.0f);
    const auto titleTextWidth = glyphs.getBoundingBox (0, -1, true).getWidth();

    for (int width = Editor::minimumWidth; width <= Editor::maximumWidth; width += 80)
    {
        for (int height = Editor::minimumHeight; height <= Editor::maximumHeight; height += 57)
        {
            SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
            e.setSize (width, height);

            EXPECT_TRUE (mixCaption.isVisible() && mixSlider.isVisible());
            EXPECT_GE (mixSlider.getWidth(), 150);
            EXPECT_EQ (mixSlider.getHeight(), title.getHeight());
            EXPECT_EQ (mixCaption.getY(), title.getY());
            EXPECT_TRUE (e.getLocalBounds().contains (mixCaption.getBounds().getUnion (mixSlider.getBounds())));

            // Right of the product name and the whole update dot (5 after the text, 7 in radius).
            EXPECT_GT (static_cast<float> (mixCaption.getX()), title.getX() + titleTextWidth + 12.0f);

            for (auto* other : others)
            {
                EXPECT_FALSE (other->getBounds().intersects (mixSlider.getBounds())) << other->getName();
                EXPECT_FALSE (other->getBounds().intersects (mixCaption.getBounds())) << other->getName();
            }
        }
    }
}

TEST_F (EditorLayout, HeaderControlsStayInTheHeaderClearOfEachOtherAndOfTheUpdateDotAtEverySize)
{
    auto& e = *editor;
    auto& title = Access::titleLabel (e);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (title.getFont(), title.getText(), 0.0f, 0.0f);
    const auto titleTextWidth = glyphs.getBoundingBox (0, -1, true).getWidth();

    juce::Component* const header[] = { &Access::undoButton (e),     &Access::redoButton (e),
                                        &Access::slotAButton (e),    &Access::slotBButton (e),
                                        &Access::copyButton (e),     &Access::subtitleLabel (e),
                                        &Access::presetLabel (e),    &Access::presetButton (e),
                                        &Access::caption (e, "mix"), &Access::slider (e, "mix") };

    for (int width = Editor::minimumWidth; width <= Editor::maximumWidth; width += 40)
    {
        SCOPED_TRACE (width);
        e.setSize (width, Editor::minimumHeight);

        // Undo and Redo follow the name and its update dot (5 after the text, 7 in radius) on
        // the title line; A, B and Copy end the subtitle's line where the title line ends.
        EXPECT_GT (static_cast<float> (Access::undoButton (e).getX()), title.getX() + titleTextWidth + 12.0f);
        EXPECT_EQ (Access::undoButton (e).getY(), title.getY() + 2);
        EXPECT_EQ (Access::copyButton (e).getRight(), title.getRight());
        EXPECT_EQ (Access::slotAButton (e).getRight(), Access::slotBButton (e).getX());
        EXPECT_GE (Access::subtitleLabel (e).getWidth(), 300) << "the subtitle stays readable";

        for (auto* one : header)
        {
            EXPECT_TRUE (one->isVisible());
            EXPECT_LE (one->getBottom(), 58) << "inside the header's panel";
            for (auto* other : header)
                if (one != other)
                    EXPECT_FALSE (one->getBounds().intersects (other->getBounds()))
                        << one->getTitle() << one->getName() << " / " << other->getTitle() << other->getName();
        }
    }
}
