// The LV2 plug-in's window as a host meets it: through lv2ui_descriptor, inside a real X11 window
// of the host's own connection to the display, with the host's features and a stand-in for the
// plug-in instance (processorOf below). The window's description is read back through lilv.

// GoogleTest goes before Xlib's macros (None, Bool) that JUCE's X11 declarations bring in; those
// declarations give JUCE's message thread, which the plug-in binary runs while no window is open.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorTestSupport.h"
#include "editor/MorvaneAudioProcessorEditor.h"
#include "formats/lv2/Lv2Instance.h"
#include "shell/MorvaneAudioProcessor.h"
#include "shell/Parameters.h"
#include "support/HeadlessEditor.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "lv2/instance-access/instance-access.h"
#include "lv2/ui/ui.h"

#include <lilv/lilv.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The host's side of the X11 window system, on a connection of its own (defined at the end, where
// Xlib's macros cannot reach the framework's names).
namespace x11
{
using Window = unsigned long;
void* openDisplay();
void closeDisplay (void* display);
Window createParent (void* display);
void destroyWindow (void* display, Window window);
std::vector<Window> childrenOf (void* display, Window window);
std::pair<int, int> sizeOf (void* display, Window window);
void resize (void* display, Window window, int width, int height);
} // namespace x11

namespace
{
using Editor = MorvaneAudioProcessorEditor;
using Access = MorvaneEditorTestAccess;

/** The plug-in instance a host's instance-access feature hands the window. */
struct FakeInstance
{
    MorvaneAudioProcessor processor;
    std::optional<morvane::lv2::RunningValues> running; // else the processor's values, all on their ports
};
} // namespace

MorvaneAudioProcessor& morvane::lv2::processorOf (LV2_Handle instance) noexcept
{
    return static_cast<FakeInstance*> (instance)->processor;
}

morvane::lv2::RunningValues morvane::lv2::runningValuesOf (LV2_Handle instance) noexcept
{
    auto& fake = *static_cast<FakeInstance*> (instance);
    if (fake.running)
        return *fake.running;

    RunningValues values;
    values.values = fake.processor.getParameterValues();
    values.onPort.fill (true);
    return values;
}

namespace
{
/** What the window told the host, in order. */
struct HostEvent
{
    enum class Kind
    {
        write,
        grab,
        release
    };

    Kind kind;
    uint32_t port;
    float value = 0.0f;
};

std::string describe (const std::vector<HostEvent>& events)
{
    std::string text;
    for (const auto& e : events)
        text += (e.kind == HostEvent::Kind::write  ? "write "
                 : e.kind == HostEvent::Kind::grab ? "grab "
                                                   : "release ")
                + std::to_string (e.port) + (e.kind == HostEvent::Kind::write ? "=" + std::to_string (e.value) : "")
                + "; ";
    return text;
}

/** The host's features and callbacks, recording what the window does with them. */
struct FakeHost
{
    std::vector<HostEvent> events;
    std::vector<std::pair<int, int>> reportedSizes;

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        EXPECT_EQ (size, sizeof (float));
        EXPECT_EQ (protocol, 0u);
        float value = 0.0f;
        std::memcpy (&value, buffer, sizeof (value));
        static_cast<FakeHost*> (controller)->events.push_back ({ HostEvent::Kind::write, port, value });
    }

    LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
                        {
                            static_cast<FakeHost*> (handle)->events.push_back (
                                { grabbed ? HostEvent::Kind::grab : HostEvent::Kind::release, port });
                        } };

    LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle handle, int width, int height)
                          {
                              static_cast<FakeHost*> (handle)->reportedSizes.emplace_back (width, height);
                              return 0;
                          } };
};

/** One window, instantiated and cleaned up as a host does. */
class OpenWindow
{
public:
    OpenWindow (FakeHost& host, x11::Window parent, FakeInstance* instance, bool offerParent = true)
    {
        if (offerParent)
            features.push_back ({ LV2_UI__parent, reinterpret_cast<void*> (parent) });
        features.push_back ({ LV2_UI__idleInterface, nullptr });
        features.push_back ({ LV2_UI__touch, &host.touch });
        features.push_back ({ LV2_UI__resize, &host.resize });
        if (instance != nullptr)
            features.push_back ({ LV2_INSTANCE_ACCESS_URI, instance });

        std::vector<const LV2_Feature*> list;
        for (const auto& f : features)
            list.push_back (&f);
        list.push_back (nullptr);

        handle = descriptor->instantiate (descriptor, JucePlugin_LV2URI, "/nonexistent/Morvane.lv2/", FakeHost::write,
                                          &host, &widget, list.data());
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }

    ~OpenWindow() { close(); }

    OpenWindow (const OpenWindow&) = delete;
    OpenWindow& operator= (const OpenWindow&) = delete;

    bool isOpen() const noexcept { return handle != nullptr; }
    x11::Window window() const noexcept { return reinterpret_cast<x11::Window> (widget); }

    void close()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        handle = nullptr;
    }

    void idle() const { idleInterface->idle (handle); }

    /** Idles as a host does (about 30 times a second) until `done` holds, for at most five seconds. */
    bool idleUntil (const std::function<bool()>& done) const
    {
        for (int i = 0; i < 150; ++i)
        {
            idle();
            if (done())
                return true;
            juce::Thread::sleep (33);
        }
        return false;
    }

    void portEvent (uint32_t port, float value, uint32_t size = sizeof (float), uint32_t format = 0) const
    {
        descriptor->port_event (handle, port, size, format, &value);
    }

    /** The editor inside the window's top-level component. */
    Editor& editor() const
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* top = desktop.getComponent (i); top->getWindowHandle() == widget)
                for (auto* child : top->getChildren())
                    if (auto* e = dynamic_cast<Editor*> (child))
                        return *e;

        throw std::runtime_error ("no editor in the window");
    }

private:
    const LV2UI_Descriptor* descriptor = lv2ui_descriptor (0);
    std::vector<LV2_Feature> features;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

uint32_t portOf (const char* parameterId)
{
    const auto& order = morvane::params::registrationOrder;
    for (size_t i = 0; i < order.size(); ++i)
        if (std::strcmp (order[i], parameterId) == 0)
            return morvane::lv2::firstParameterPort + static_cast<uint32_t> (i);
    throw std::invalid_argument (parameterId);
}

/** A press of the left button, a drag and a release, through the window's peer as the X11 events
    arrive: from `fromShare` to `toShare` of the way along the slider's track. */
void dragSlider (Editor& editor, juce::Slider& slider, float fromShare, float toShare)
{
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto track = slider.getLookAndFeel().getSliderLayout (slider).sliderBounds;
    const auto at = [&] (float share)
    {
        const auto local =
            juce::Point<float> (static_cast<float> (track.getX()) + share * static_cast<float> (track.getWidth()),
                                static_cast<float> (track.getCentreY()));
        return peer->getComponent().getLocalPoint (&slider, local);
    };

    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const juce::ModifierKeys pressed (juce::ModifierKeys::leftButtonModifier);
    auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (mouse, at (fromShare), {}, 0.0f, 0.0f, ++time);
    peer->handleMouseEvent (mouse, at (fromShare), pressed, 1.0f, 0.0f, ++time);
    for (int step = 1; step <= 4; ++step)
        peer->handleMouseEvent (mouse, at (fromShare + (toShare - fromShare) * static_cast<float> (step) / 4.0f),
                                pressed, 1.0f, 0.0f, ++time);
    peer->handleMouseEvent (mouse, at (toShare), {}, 0.0f, 0.0f, ++time);
}

/** A host's window on its own connection to the display, for each test. */
class Lv2Window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = x11::openDisplay();
        ASSERT_NE (display, nullptr) << "no X display (run under xvfb-run)";
        parent = x11::createParent (display);
        desktopComponentsBefore = juce::Desktop::getInstance().getNumComponents();
    }

    void TearDown() override
    {
        if (display != nullptr)
        {
            x11::destroyWindow (display, parent);
            x11::closeDisplay (display);
        }
    }

    void* display = nullptr;
    x11::Window parent = 0;
    int desktopComponentsBefore = 0;
    FakeHost host;
    FakeInstance instance;
};

//==============================================================================
TEST_F (Lv2Window, OpensInTheHostsWindowAtTheEditorsSizeAndFollowsBothWaysOfResizing)
{
    OpenWindow window (host, parent, &instance);
    ASSERT_TRUE (window.isOpen());

    // Seen from the host's connection, as soon as instantiate returns.
    EXPECT_EQ (x11::childrenOf (display, parent), std::vector<x11::Window> { window.window() });
    const std::pair<int, int> defaultSize { Editor::defaultWidth, Editor::defaultHeight };
    EXPECT_EQ (x11::sizeOf (display, window.window()), defaultSize);
    EXPECT_EQ (host.reportedSizes, (std::vector<std::pair<int, int>> { defaultSize }));
    EXPECT_EQ (window.editor().getBounds(), juce::Rectangle<int> (0, 0, Editor::defaultWidth, Editor::defaultHeight));

    // The host resizes the X11 window (as suil does when its own widget is resized): the editor
    // fills it, and the size is not reported back.
    x11::resize (display, window.window(), 900, 500);
    window.editor().getPeer()->performAnyPendingRepaintsNow(); // a paint may come before JUCE reads the resize
    EXPECT_TRUE (
        window.idleUntil ([&] { return window.editor().getWidth() == 900 && window.editor().getHeight() == 500; }))
        << window.editor().getWidth() << " x " << window.editor().getHeight();
    EXPECT_EQ (host.reportedSizes.size(), 1u);

    // The editor resizes itself (its resize corner): the X11 window follows and the host hears of it.
    window.editor().setSize (800, 450);
    EXPECT_EQ (host.reportedSizes.back(), std::make_pair (800, 450));
    EXPECT_TRUE (
        window.idleUntil ([&] { return x11::sizeOf (display, window.window()) == std::make_pair (800, 450); }));
}

TEST_F (Lv2Window, EachChangeMadeInTheWindowReachesItsPortAsOneGesture)
{
    OpenWindow window (host, parent, &instance);
    ASSERT_TRUE (window.isOpen());
    auto& editor = window.editor();
    window.idle();
    EXPECT_TRUE (host.events.empty()) << "opening wrote " << describe (host.events);

    struct Case
    {
        const char* what;
        const char* parameterId;
        std::function<void()> act;
        std::function<float()> shownValue; // the plain value the control shows afterwards
    };

    auto& amount = Access::slider (editor, morvane::params::amount);
    auto& haloHpf = Access::slider (editor, morvane::params::haloHpf);
    auto& outputGain = Access::slider (editor, morvane::params::outputGain);
    auto& air = Access::slider (editor, morvane::params::air);
    auto& quality = Access::qualityBox (editor);
    auto& outputMode = Access::outputModeBox (editor);
    auto& bypass = Access::bypassButton (editor);
    const auto valueOf = [] (juce::Slider& s) { return [&s] { return static_cast<float> (s.getValue()); }; };
    const auto indexOf = [] (juce::ComboBox& b)
    { return [&b] { return static_cast<float> (b.getSelectedItemIndex()); }; };

    const Case cases[] = {
        { "a mouse drag on Amount", morvane::params::amount, [&] { dragSlider (editor, amount, 0.2f, 0.8f); },
          valueOf (amount) },
        { "End on Halo HPF", morvane::params::haloHpf,
          [&] { haloHpf.keyPressed (juce::KeyPress (juce::KeyPress::endKey)); }, [] { return 1600.0f; } },
        { "Output Gain set outside a drag", morvane::params::outputGain,
          [&] { outputGain.setValue (-6.0, juce::sendNotificationSync); }, [] { return -6.0f; } },
        { "End on Air (the last port)", morvane::params::air,
          [&] { air.keyPressed (juce::KeyPress (juce::KeyPress::endKey)); }, [] { return 1.0f; } },
        { "Quality High", morvane::params::quality,
          [&] { quality.setSelectedItemIndex (2, juce::sendNotificationSync); }, [] { return 2.0f; } },
        { "Output Mode Mono Check", morvane::params::outputMode,
          [&] { outputMode.setSelectedItemIndex (3, juce::sendNotificationSync); }, indexOf (outputMode) },
        { "the Bypass switch", morvane::params::bypass,
          [&] { bypass.setToggleState (true, juce::sendNotificationSync); }, [] { return 1.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.events.clear();
        c.act();
        window.idle();

        const auto port = portOf (c.parameterId);
        const auto& events = host.events;
        ASSERT_GE (events.size(), 3u) << describe (events);
        EXPECT_EQ (events.front().kind, HostEvent::Kind::grab) << describe (events);
        EXPECT_EQ (events.back().kind, HostEvent::Kind::release) << describe (events);
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ (events[i].port, port) << describe (events);
            if (i > 0 && i + 1 < events.size())
            {
                EXPECT_EQ (events[i].kind, HostEvent::Kind::write) << describe (events);
            }
        }
        EXPECT_FLOAT_EQ (events[events.size() - 2].value, c.shownValue()) << describe (events);
    }

    // The drag moved Amount away from its default; none of it went into the running processor,
    // which follows its ports only.
    EXPECT_NE (amount.getValue(), 0.25);
    EXPECT_FLOAT_EQ (instance.processor.getParameterState().getRawParameterValue (morvane::params::amount)->load(),
                     0.25f);
}

TEST_F (Lv2Window, UndoAndTheABSlotsStayWithThePlugInInstanceWhenTheWindowCloses)
{
    {
        OpenWindow window (host, parent, &instance);
        ASSERT_TRUE (window.isOpen());
        auto& editor = window.editor();
        window.idle();
        dragSlider (editor, Access::slider (editor, morvane::params::amount), 0.2f, 0.8f);
        Access::slotBButton (editor).triggerClick();
        window.idle();
        EXPECT_EQ (instance.processor.getCompareSlots().current, morvane::Slot::b)
            << "the instance's state saves which slot is heard";
        window.close();
    }
    EXPECT_EQ (instance.processor.getEditHistory().undoCount(), 2u) << "the drag and the switch to B";

    OpenWindow reopened (host, parent, &instance);
    ASSERT_TRUE (reopened.isOpen());
    reopened.idle();
    EXPECT_TRUE (Access::undoButton (reopened.editor()).isEnabled());
    EXPECT_TRUE (Access::slotBButton (reopened.editor()).getToggleState());
}

TEST_F (Lv2Window, PortValuesFromTheHostMoveTheControlsAndAreNotWrittenBack)
{
    OpenWindow window (host, parent, &instance);
    ASSERT_TRUE (window.isOpen());
    auto& editor = window.editor();
    window.idle();
    host.events.clear();

    struct Case
    {
        const char* parameterId;
        float value;
        std::function<double()> shown;
    };

    const auto slider = [&] (const char* id)
    { return [&editor, id] { return Access::slider (editor, id).getValue(); }; };
    const Case cases[] = {
        { morvane::params::amount, 0.7f, slider (morvane::params::amount) },
        { morvane::params::haloHpf, 800.0f, slider (morvane::params::haloHpf) },
        { morvane::params::outputGain, -12.0f, slider (morvane::params::outputGain) },
        { morvane::params::air, 0.3f, slider (morvane::params::air) },
        { morvane::params::quality, 0.0f, [&] { return Access::qualityBox (editor).getSelectedItemIndex(); } },
        { morvane::params::outputMode, 2.0f, [&] { return Access::outputModeBox (editor).getSelectedItemIndex(); } },
        { morvane::params::bypass, 1.0f, [&] { return Access::bypassButton (editor).getToggleState() ? 1.0 : 0.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        window.portEvent (portOf (c.parameterId), c.value);
        window.idle();
        EXPECT_NEAR (c.shown(), c.value, 1e-4);
    }

    // What is not a parameter's float value is left alone: another port, another protocol, a
    // buffer of another size, a value that is not a number.
    const auto amountPort = portOf (morvane::params::amount);
    window.portEvent (morvane::lv2::firstParameterPort + static_cast<uint32_t> (morvane::params::count), 0.1f);
    window.portEvent (amountPort, 0.1f, sizeof (float), 7);
    window.portEvent (amountPort, 0.1f, sizeof (double));
    window.portEvent (amountPort, std::numeric_limits<float>::quiet_NaN());
    window.idle();
    EXPECT_NEAR (Access::slider (editor, morvane::params::amount).getValue(), 0.7, 1e-4);
    EXPECT_TRUE (host.events.empty()) << describe (host.events);

    // While the user holds a control, values coming back for its port (a host's echo of the
    // window's earlier writes) leave it where the user has it.
    {
        const juce::Slider::ScopedDragNotification held (Access::slider (editor, morvane::params::amount));
        window.portEvent (amountPort, 0.2f);
        window.idle();
        EXPECT_NEAR (Access::slider (editor, morvane::params::amount).getValue(), 0.7, 1e-4);
    }
    ASSERT_EQ (host.events.size(), 2u) << describe (host.events);
    EXPECT_EQ (host.events[0].kind, HostEvent::Kind::grab);
    EXPECT_EQ (host.events[1].kind, HostEvent::Kind::release);
    window.portEvent (amountPort, 0.2f);
    EXPECT_NEAR (Access::slider (editor, morvane::params::amount).getValue(), 0.2, 1e-4);
}

TEST_F (Lv2Window, WithInstanceAccessTheControlsOpenOnTheRunningValuesAndTheChartIsLive)
{
    instance.processor.getParameterState().getParameter (morvane::params::amount)->setValueNotifyingHost (0.9f);
    instance.processor.prepareToPlay (48000.0, 512);
    processSomeAudio (instance.processor, 40);
    ASSERT_FALSE (sameRing (instance.processor.getSoundFieldPoints (true), SoundFieldPoints {}));

    OpenWindow window (host, parent, &instance);
    ASSERT_TRUE (window.isOpen());
    auto& editor = window.editor();
    auto& chart = Access::chart (editor);

    EXPECT_NEAR (Access::slider (editor, morvane::params::amount).getValue(), 0.9, 1e-6);
    EXPECT_TRUE (chart.getNotice().isEmpty());
    EXPECT_TRUE (
        window.idleUntil ([&] { return sameRing (chart.getPoints(), instance.processor.getSoundFieldPoints (true)); }));
    EXPECT_TRUE (host.events.empty()) << describe (host.events);
}

TEST_F (Lv2Window, AValueARestoredStateSetAndThePortDoesNotHoldIsWrittenToTheHostWhenTheWindowOpens)
{
    // An old session: the state set Amount and Halo HPF, the host's ports sit at their defaults.
    morvane::lv2::RunningValues running;
    running.values = instance.processor.getParameterValues();
    running.onPort.fill (true);
    running.values[portOf (morvane::params::amount)] = 0.7f;
    running.onPort[portOf (morvane::params::amount)] = false;
    running.values[portOf (morvane::params::haloHpf)] = 900.0f;
    running.onPort[portOf (morvane::params::haloHpf)] = false;
    instance.running = running;

    OpenWindow window (host, parent, &instance);
    ASSERT_TRUE (window.isOpen());
    EXPECT_NEAR (Access::slider (window.editor(), morvane::params::amount).getValue(), 0.7, 1e-6);
    EXPECT_NEAR (Access::slider (window.editor(), morvane::params::haloHpf).getValue(), 900.0, 1e-3);

    std::vector<std::pair<uint32_t, float>> writes;
    for (const auto& e : host.events)
    {
        EXPECT_EQ (e.kind, HostEvent::Kind::write) << describe (host.events);
        writes.emplace_back (e.port, e.value);
    }
    EXPECT_EQ (writes, (std::vector<std::pair<uint32_t, float>> { { portOf (morvane::params::amount), 0.7f },
                                                                  { portOf (morvane::params::haloHpf), 900.0f } }));
}

TEST_F (Lv2Window, WithoutInstanceAccessTheChartSaysItIsNotAvailableAndTheControlsStillWork)
{
    instance.processor.prepareToPlay (48000.0, 512);
    processSomeAudio (instance.processor, 40);
    OpenWindow window (host, parent, nullptr);
    ASSERT_TRUE (window.isOpen());
    auto& editor = window.editor();
    auto& chart = Access::chart (editor);

    EXPECT_TRUE (chart.getNotice().contains ("live chart is not available")) << chart.getNotice();
    EXPECT_EQ (chart.describe(), chart.getNotice());

    // The refresh keeps the notice and draws no points over it.
    for (int i = 0; i < 5; ++i)
    {
        window.idle();
        Access::timer (editor).timerCallback();
    }
    EXPECT_TRUE (sameRing (chart.getPoints(), SoundFieldPoints {}));
    EXPECT_FALSE (chart.getNotice().isEmpty());

    host.events.clear();
    Access::slider (editor, morvane::params::mix).keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    ASSERT_EQ (host.events.size(), 3u) << describe (host.events);
    EXPECT_EQ (host.events[1].port, portOf (morvane::params::mix));
    EXPECT_FLOAT_EQ (host.events[1].value, 0.0f);
}

TEST_F (Lv2Window, WindowsOpenSideBySideAndAgainAfterTheyClose)
{
    const auto otherParent = x11::createParent (display);
    FakeHost otherHost;
    FakeInstance otherInstance;
    otherInstance.processor.prepareToPlay (48000.0, 512);
    processSomeAudio (otherInstance.processor, 40);

    auto first = std::make_unique<OpenWindow> (host, parent, &instance);
    OpenWindow second (otherHost, otherParent, &otherInstance);
    ASSERT_TRUE (first->isOpen() && second.isOpen());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsBefore + 2);

    first->portEvent (portOf (morvane::params::amount), 0.8f);
    EXPECT_NEAR (Access::slider (first->editor(), morvane::params::amount).getValue(), 0.8, 1e-6);
    EXPECT_NEAR (Access::slider (second.editor(), morvane::params::amount).getValue(), 0.25, 1e-6);

    // Closing a window takes its editor and its X11 window away; the other one runs on.
    first->close();
    first.reset();
    EXPECT_TRUE (x11::childrenOf (display, parent).empty());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsBefore + 1);
    auto& chart = Access::chart (second.editor());
    EXPECT_TRUE (second.idleUntil (
        [&] { return sameRing (chart.getPoints(), otherInstance.processor.getSoundFieldPoints (true)); }));

    second.close();
    EXPECT_TRUE (x11::childrenOf (display, otherParent).empty());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsBefore);

    // A window opened after all have closed gets its timers and its host's messages as the first did.
    instance.processor.prepareToPlay (48000.0, 512);
    processSomeAudio (instance.processor, 40);
    OpenWindow again (host, parent, &instance);
    ASSERT_TRUE (again.isOpen());
    EXPECT_EQ (x11::childrenOf (display, parent), std::vector<x11::Window> { again.window() });
    auto& againChart = Access::chart (again.editor());
    EXPECT_TRUE (again.idleUntil (
        [&] { return sameRing (againChart.getPoints(), instance.processor.getSoundFieldPoints (true)); }));
    host.events.clear();
    Access::qualityBox (again.editor()).setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_EQ (host.events.size(), 3u) << describe (host.events);
    EXPECT_EQ (host.events[1].port, portOf (morvane::params::quality));

    again.close();
    x11::destroyWindow (display, otherParent);
}

TEST_F (Lv2Window, WithoutAParentWindowItRefusesToOpen)
{
    OpenWindow window (host, parent, &instance, false);
    EXPECT_FALSE (window.isOpen());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsBefore);
}

//==============================================================================
/** Lilv's view of a bundle holding a plug-in with the sixteen ports and the window's description. */
class DescribedBundle
{
public:
    DescribedBundle()
    {
        const auto pluginUri = std::string (JucePlugin_LV2URI);
        folder.createDirectory();
        folder.getChildFile ("manifest.ttl")
            .replaceWithText ("<" + pluginUri
                              + "> a <http://lv2plug.in/ns/lv2core#Plugin> ;\n"
                                "    <http://lv2plug.in/ns/lv2core#binary> <Morvane.so> ;\n"
                                "    <http://www.w3.org/2000/01/rdf-schema#seeAlso> <plugin.ttl> , <ui.ttl> .\n");

        juce::String plugin = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<" + pluginUri
                              + "> a lv2:Plugin ;\n    <http://usefulinc.com/ns/doap#name> \"Morvane\"";
        for (size_t i = 0; i < morvane::params::registrationOrder.size(); ++i)
            plugin << " ;\n    lv2:port [ a lv2:InputPort , lv2:ControlPort ; lv2:index " << static_cast<int> (i)
                   << " ; lv2:symbol \"" << morvane::params::registrationOrder[i] << "\" ; lv2:name \"p\" ]";
        folder.getChildFile ("plugin.ttl").replaceWithText (plugin + " .\n");
        folder.getChildFile ("ui.ttl").replaceWithText (morvane::lv2::describeUi (pluginUri, "Morvane.so"));

        // The UI vocabulary itself, to know which of its terms are deprecated.
        for (const auto* bundle : { "file:///usr/lib/lv2/core.lv2/", "file:///usr/lib/lv2/ui.lv2/" })
            load (bundle);
        load (juce::URL (folder).toString (false).toStdString() + "/");
        lilv_world_load_specifications (world);
    }

    ~DescribedBundle()
    {
        lilv_world_free (world);
        folder.deleteRecursively();
    }

    DescribedBundle (const DescribedBundle&) = delete;
    DescribedBundle& operator= (const DescribedBundle&) = delete;

    LilvWorld* const world = lilv_world_new();
    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-lv2ui", "");

private:
    void load (const std::string& bundleUri)
    {
        auto* node = lilv_new_uri (world, bundleUri.c_str());
        lilv_world_load_bundle (world, node);
        lilv_node_free (node);
    }
};

/** Frees a lilv node when it goes. */
struct Node
{
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* const node;
};

std::vector<std::string> objectsOf (LilvWorld* world, const LilvNode* subject, const char* predicate)
{
    const Node p (lilv_new_uri (world, predicate));
    std::vector<std::string> found;
    if (auto* nodes = lilv_world_find_nodes (world, subject, p.node, nullptr))
    {
        LILV_FOREACH (nodes, i, nodes)
        found.emplace_back (lilv_node_as_string (lilv_nodes_get (nodes, i)));
        lilv_nodes_free (nodes);
    }
    return found;
}

bool contains (const std::vector<std::string>& list, const std::string& item)
{
    return std::find (list.begin(), list.end(), item) != list.end();
}

TEST (Lv2WindowDescription, HostsFindTheX11WindowWithWhatItNeedsAndNothingDeprecated)
{
    DescribedBundle bundle;
    auto* world = bundle.world;
    const Node pluginUri (lilv_new_uri (world, JucePlugin_LV2URI));
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.node);
    ASSERT_NE (plugin, nullptr);

    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_NE (uis, nullptr);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    const auto* uiNode = lilv_ui_get_uri (ui);

    EXPECT_EQ (std::string (lilv_node_as_uri (uiNode)), morvane::lv2::uiUri (JucePlugin_LV2URI));
    EXPECT_EQ (std::string (lilv_node_as_uri (uiNode)), std::string (lv2ui_descriptor (0)->URI));
    const Node x11Ui (lilv_new_uri (world, LV2_UI__X11UI));
    EXPECT_TRUE (lilv_ui_is_a (ui, x11Ui.node));
    EXPECT_EQ (std::string (lilv_node_as_uri (lilv_ui_get_binary_uri (ui))),
               juce::URL (bundle.folder.getChildFile ("Morvane.so")).toString (false).toStdString());

    EXPECT_EQ (objectsOf (world, uiNode, LV2_CORE__requiredFeature), std::vector<std::string> { LV2_UI__parent });
    const auto optional = objectsOf (world, uiNode, LV2_CORE__optionalFeature);
    for (const auto* feature : { LV2_UI__idleInterface, LV2_UI__touch, LV2_INSTANCE_ACCESS_URI })
        EXPECT_TRUE (contains (optional, feature)) << feature;
    EXPECT_EQ (objectsOf (world, uiNode, LV2_CORE__extensionData), std::vector<std::string> { LV2_UI__idleInterface });

    // A notification for each parameter port, by its symbol.
    const Node notification (lilv_new_uri (world, LV2_UI__portNotification));
    const Node symbolNode (lilv_new_uri (world, LV2_CORE__symbol));
    std::vector<std::string> symbols;
    if (auto* notifications = lilv_world_find_nodes (world, uiNode, notification.node, nullptr))
    {
        LILV_FOREACH (nodes, i, notifications)
        {
            const auto* n = lilv_nodes_get (notifications, i);
            EXPECT_EQ (objectsOf (world, n, LV2_UI__plugin), std::vector<std::string> { JucePlugin_LV2URI });
            for (const auto& s : objectsOf (world, n, LV2_CORE__symbol))
                symbols.push_back (s);
        }
        lilv_nodes_free (notifications);
    }
    EXPECT_EQ (symbols.size(), morvane::params::registrationOrder.size());
    for (const auto* id : morvane::params::registrationOrder)
        EXPECT_TRUE (contains (symbols, id)) << id;

    // No term that the UI vocabulary marks deprecated, as a property of the window or as its class,
    // feature or extension data.
    const Node deprecated (lilv_new_uri (world, "http://www.w3.org/2002/07/owl#deprecated"));
    const Node yes (lilv_new_bool (world, true));
    auto* deprecatedTerms = lilv_world_find_nodes (world, nullptr, deprecated.node, yes.node);
    ASSERT_NE (deprecatedTerms, nullptr) << "the UI vocabulary was not loaded";
    EXPECT_GE (lilv_nodes_size (deprecatedTerms), 3u);
    LILV_FOREACH (nodes, i, deprecatedTerms)
    {
        const auto* term = lilv_nodes_get (deprecatedTerms, i);
        SCOPED_TRACE (lilv_node_as_string (term));
        EXPECT_FALSE (lilv_world_ask (world, uiNode, term, nullptr));
        for (const auto* property : { "http://www.w3.org/1999/02/22-rdf-syntax-ns#type", LV2_CORE__requiredFeature,
                                      LV2_CORE__optionalFeature, LV2_CORE__extensionData })
        {
            const Node p (lilv_new_uri (world, property));
            EXPECT_FALSE (lilv_world_ask (world, uiNode, p.node, term)) << property;
        }
    }
    lilv_nodes_free (deprecatedTerms);
    lilv_uis_free (uis);
}
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // What the plug-in binary holds while a host has it loaded: JUCE's runtime, and JUCE's own
    // message thread, which runs while no window is open.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::Desktop::getInstance();
    morvane::test::forgiveXErrors();
    const juce::SharedResourcePointer<juce::MessageThread> pluginMessageThread;

    const morvane::test::IsolatedEditorSettings settings ("morvane-lv2ui-tests");
    return RUN_ALL_TESTS();
}

//==============================================================================
#include <X11/Xlib.h>

namespace x11
{
void* openDisplay() { return XOpenDisplay (nullptr); }
void closeDisplay (void* display) { XCloseDisplay (static_cast<Display*> (display)); }

Window createParent (void* display)
{
    auto* d = static_cast<Display*> (display);
    const auto window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1000, 700, 0, 0, 0);
    XMapWindow (d, window);
    XSync (d, False);
    return window;
}

void destroyWindow (void* display, Window window)
{
    XDestroyWindow (static_cast<Display*> (display), window);
    XSync (static_cast<Display*> (display), False);
}

std::vector<Window> childrenOf (void* display, Window window)
{
    auto* d = static_cast<Display*> (display);
    XSync (d, False);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree (d, window, &root, &parent, &children, &count) != 0)
    {
        found.assign (children, children + count);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

std::pair<int, int> sizeOf (void* display, Window window)
{
    auto* d = static_cast<Display*> (display);
    XSync (d, False);
    XWindowAttributes attributes {};
    XGetWindowAttributes (d, window, &attributes);
    return { attributes.width, attributes.height };
}

void resize (void* display, Window window, int width, int height)
{
    XResizeWindow (static_cast<Display*> (display), window, static_cast<unsigned> (width),
                   static_cast<unsigned> (height));
    XSync (static_cast<Display*> (display), False);
}
} // namespace x11
