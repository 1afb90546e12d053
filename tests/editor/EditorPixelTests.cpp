// The whole window drawn to an image: background, panels, the chart's dots from a real
// processed ring, and the update dot. The image is written next to the build for a look.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using Access = MorvaneEditorTestAccess;
using Editor = MorvaneAudioProcessorEditor;

namespace
{
/** A steady signal of 0.25 in both channels: every input point is (0, 0.651) at full level. */
void processSteadyInput (MorvaneAudioProcessor& processor)
{
    processor.prepareToPlay (44100.0, 1024);
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block) // 40960 samples: more than a ring of 3072 points
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 1024);
        processor.processBlock (buffer, midi);
    }
}

void expectColour (const juce::Image& image, int x, int y, juce::uint32 argb, int tolerance, const char* what)
{
    const auto pixel = image.getPixelAt (x, y);
    const auto expected = juce::Colour (argb);
    EXPECT_NEAR (pixel.getRed(), expected.getRed(), tolerance) << what << " at " << x << ", " << y;
    EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), tolerance) << what << " at " << x << ", " << y;
    EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), tolerance) << what << " at " << x << ", " << y;
}

bool isReddish (juce::Colour c) { return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40; }
} // namespace

TEST (EditorPixels, DefaultWindowWithAKnownRing)
{
    MorvaneAudioProcessor processor;
    processSteadyInput (processor);

    auto editor = std::unique_ptr<Editor> (static_cast<Editor*> (processor.createEditor()));
    editor->selectChartSource (false); // the input ring: all points alike

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 720);
    ASSERT_EQ (image.getHeight(), 410);

    const auto file = juce::File (MORVANE_EDITOR_IMAGE_DIR).getChildFile ("morvane-editor-720x410.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    EXPECT_GT (file.getSize(), 1000);

    expectColour (image, 2, 2, 0xff101216, 0, "window background");
    expectColour (image, 440, 200, 0xff101216, 0, "gap between the panels");
    expectColour (image, 14, 56, 0xff191c22, 0, "header fill");
    expectColour (image, 12, 200, 0xff191c22, 0, "left panel fill");
    expectColour (image, 448, 330, 0xff191c22, 0, "right panel fill");
    expectColour (image, 482, 250, 0xff0f1218, 0, "chart background");

    // 3072 dots stacked at 8-bit alpha come within a few steps of the dot colour.
    // Zoom 0.78 / 0.651: the stacked dot sits on the vertical axis at 124 - 0.78 * 116 = 33.52
    // in the chart, so in window pixels x 575 and 576 (centre 576), row 103.
    const auto chart = Access::chart (*editor).getBounds();
    ASSERT_EQ (chart.getPosition(), juce::Point<int> (452, 70));
    expectColour (image, 575, 103, 0xffffddab, 8, "input dot");
    expectColour (image, 576, 103, 0xffffddab, 8, "input dot");

    // No update dot unless an update is known.
    juce::GlyphArrangement glyphs;
    auto& title = Access::titleLabel (*editor);
    glyphs.addLineOfText (title.getFont(), title.getText(), 0.0f, 0.0f);
    const auto dotX =
        juce::roundToInt (static_cast<float> (title.getX()) + glyphs.getBoundingBox (0, -1, true).getWidth() + 5.0f);
    const auto dotY = title.getBottom() - 4;
    EXPECT_FALSE (isReddish (image.getPixelAt (dotX, dotY)));

    editor->setUpdateAvailable (true);
    const auto marked = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    expectColour (marked, dotX, dotY, 0xffff3048, 2, "update dot");
    EXPECT_TRUE (isReddish (marked.getPixelAt (dotX + 5, dotY))); // the glow reaches 7 out
    EXPECT_FALSE (isReddish (marked.getPixelAt (dotX + 9, dotY)));
}

TEST (EditorPixels, HeaderShowsTheCurrentSlotAndWhetherThereIsAnythingToUndo)
{
    MorvaneAudioProcessor processor;
    auto editor = std::unique_ptr<Editor> (static_cast<Editor*> (processor.createEditor()));
    auto snapshot = [&] { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); };
    auto brightness = [] (const juce::Image& image, juce::Point<int> p)
    { return image.getPixelAt (p.x, p.y).getBrightness(); };

    // Inside each slot button, clear of its letter; the top of each arrow's arc.
    const auto inside = [] (juce::Component& c) { return c.getBounds().getTopLeft() + juce::Point<int> (3, 8); };
    const auto arcTop = [] (juce::Component& c) { return juce::Point<int> (c.getBounds().getCentreX(), c.getY() + 7); };
    auto& a = Access::slotAButton (*editor);
    auto& b = Access::slotBButton (*editor);
    auto& undo = Access::undoButton (*editor);
    auto& redo = Access::redoButton (*editor);

    const auto fresh = snapshot();
    EXPECT_GT (brightness (fresh, inside (a)), brightness (fresh, inside (b)) + 0.02f) << "A is lit";
    expectColour (fresh, inside (b).x, inside (b).y, 0xff11151b, 3, "B's off face");

    // An edit lights Undo's arrow; Redo's stays dim.
    auto* amount = processor.getParameterState().getParameter ("amount");
    amount->beginChangeGesture();
    amount->setValueNotifyingHost (0.6f);
    amount->endChangeGesture();
    const auto edited = snapshot();
    EXPECT_GT (brightness (edited, arcTop (undo)), brightness (fresh, arcTop (undo)) + 0.15f);
    EXPECT_EQ (edited.getPixelAt (arcTop (redo).x, arcTop (redo).y),
               fresh.getPixelAt (arcTop (redo).x, arcTop (redo).y));

    // B shown: the lit face moves over.
    b.triggerClick();
    morvane::test::pumpMessages (20);
    const auto switched = snapshot();
    EXPECT_GT (brightness (switched, inside (b)), brightness (switched, inside (a)) + 0.02f) << "B is lit";
}

TEST (EditorPixels, OutputDotsAreTeal)
{
    MorvaneAudioProcessor processor;
    auto editor = std::unique_ptr<Editor> (static_cast<Editor*> (processor.createEditor()));
    auto& chart = Access::chart (*editor);

    SoundFieldPoints ring {};
    ring.fill ({ 0.0f, 0.5f, 1.0f }); // zoom 1.56: straight up at 0.78 of the radius
    chart.setPoints (ring);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    expectColour (image, 575, 103, 0xffa4f7e8, 8, "output dot");
}

TEST (EditorLifetime, OpensAndClosesRepeatedlyOnTheDesktop)
{
    MorvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    for (int i = 0; i < 8; ++i)
    {
        auto editor = std::unique_ptr<Editor> (static_cast<Editor*> (processor.createEditor()));
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        morvane::test::pumpMessages (50);
        ASSERT_NE (editor->getPeer(), nullptr);
        editor.reset();
    }
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
