// The LV2 plug-in's window: Morvane's editor embedded in the X11 window a host gives it.
//
// The window never changes the running processor's parameters itself. Its controls edit a
// processor of their own that only holds the parameters; each change reaches the host as a
// write to the parameter's port (inside a touch, when the host offers one, so its automation
// recording sees a gesture), and the host hands it to the plug-in as a port value like any other.
// A port value from the host (automation, its own controls, its presets) moves the control without
// being written back. With the host's instance access, the chart shows the running processor's
// rings; without it, the chart says that it cannot.
//
// JUCE's messages and X11 events: while a window is open, the host's UI thread is JUCE's message
// thread and the idle call dispatches everything pending. JUCE's host-driven event loop stops the
// binary's own message thread (JUCE's shared MessageThread, which a plug-in instance keeps running
// while no window is open) for that time and starts it again when the last window closes.

// The X11 declarations are needed for the host-driven event loop and for flushing the new window to
// the X server before the host looks at it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "editor/MorvaneAudioProcessorEditor.h"
#include "formats/lv2/Lv2Features.h"
#include "formats/lv2/Lv2Instance.h"
#include "formats/common/BinaryLayout.h"
#include "shell/MorvaneAudioProcessor.h"
#include "shell/Parameters.h"

#include "lv2/core/lv2.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/ui/ui.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvane::lv2
{
namespace
{
constexpr auto parameterPortCount = static_cast<uint32_t> (params::registrationOrder.size());

/** What the chart shows when the host gives the window no access to the running plug-in. */
constexpr const char* noLiveChartNotice =
    "The live chart is not available in this host: it does not give the window access to the running plug-in.";

/** The processor the window's controls edit: the running one's layout (the binary's without
    instance access), so the Source Pan row shows what the plug-in does with it. */
std::unique_ptr<MorvaneAudioProcessor> makeControlsProcessor (const MorvaneAudioProcessor* running)
{
    const auto layout = running != nullptr ? running->getOnlyLayout() : getBinaryLayout();
    return layout ? std::make_unique<MorvaneAudioProcessor> (*layout) : std::make_unique<MorvaneAudioProcessor>();
}

/** The host's end of one window. */
struct HostLink
{
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;   // optional
    const LV2UI_Resize* resize = nullptr; // optional: the host's side of a size change
};

/** The top-level component inside the host's window; it holds the editor and tells its owner of
    every change of its size (the host resizing the X11 window included). */
class WindowFrame final : public juce::Component
{
public:
    std::function<void()> onResized;

    void resized() override
    {
        if (onResized)
            onResized();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** One open window. Lives on the host's UI thread. */
class PluginWindow final : private juce::AudioProcessorListener, private juce::ComponentListener
{
public:
    PluginWindow (const HostLink& link, ::Window parent, LV2_Handle runningInstance)
        : host (link),
          running (runningInstance != nullptr ? &processorOf (runningInstance) : nullptr),
          controls (makeControlsProcessor (running))
    {
        auto& state = controls->getParameterState();
        for (uint32_t i = 0; i < parameterPortCount; ++i)
            portParameters[i] = state.getParameter (params::registrationOrder[i]);

        // The controls open on what the running plug-in plays; the host's port events follow. A
        // value a restored state set and the host's port does not hold yet is written to the port,
        // so the host shows (and saves) what plays; nothing else goes back to the host.
        if (runningInstance != nullptr)
        {
            const auto runningValues = runningValuesOf (runningInstance);
            for (uint32_t i = 0; i < parameterPortCount; ++i)
                if (auto* to = portParameters[i])
                    to->setValueNotifyingHost (to->convertTo0to1 (runningValues.values[i]));

            for (uint32_t i = 0; i < parameterPortCount; ++i)
                if (! runningValues.onPort[i])
                    host.write (host.controller, firstParameterPort + i, sizeof (float), 0, &runningValues.values[i]);
        }

        // Undo, redo and the A|B slots belong to the plug-in instance: closing the window keeps
        // them, and the instance's state saves the slots.
        if (running != nullptr)
            controls->keepEditsIn (*running);

        controls->addListener (this);

        editor = std::make_unique<MorvaneAudioProcessorEditor> (*controls);
        if (running != nullptr)
            editor->showChartOf (*running);
        else
            editor->showChartNotice (noLiveChartNotice);

        frame.setOpaque (true);
        frame.setSize (editor->getWidth(), editor->getHeight());
        frame.addAndMakeVisible (*editor);
        frame.onResized = [this] { followFrameSize(); };
        editor->addComponentListener (this);

        frame.addToDesktop (0, reinterpret_cast<void*> (parent));
        frame.setVisible (true);

        // JUCE's first paint of a new window puts the window back at its component's bounds. Done
        // here, before the host sees the window, it cannot undo a size the host gives it later.
        frame.repaint();
        if (auto* peer = frame.getPeer())
            peer->performAnyPendingRepaintsNow();

        tellHostTheSize();

        // The host looks at the new window through its own connection to the X server as soon as
        // this returns (its size, its place under the parent): it must exist there by then.
        if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
            juce::X11Symbols::getInstance()->xSync (display, False);
    }

    ~PluginWindow() override
    {
        editor->removeComponentListener (this);
        controls->removeListener (this);
        frame.onResized = nullptr;
        editor.reset();
        frame.removeFromDesktop();
    }

    LV2UI_Widget widget() const { return frame.getWindowHandle(); }

    /** A port's value from the host: moves the control (unless the user holds it), and is not
        written back. */
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const auto index = port - firstParameterPort;

        if (format != 0 || size != sizeof (float) || buffer == nullptr || index >= parameterPortCount)
            return;

        float value = 0.0f;
        std::memcpy (&value, buffer, sizeof (value));
        auto* parameter = portParameters[index];

        // While the user holds the control the host does not automate it, and what comes back is
        // the window's own earlier writes: applying them would pull the control back mid-drag.
        if (parameter == nullptr || ! std::isfinite (value) || gestureOpen[index])
            return;

        const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** One turn of JUCE's message loop on the host's UI thread: timers, repaints, X11 events. */
    void idle() { eventLoop->processPendingEvents(); }

    /** The host sets the window's size. */
    int resizeFromHost (int width, int height)
    {
        frame.setSize (juce::jmax (1, width), juce::jmax (1, height));
        return 0;
    }

private:
    std::optional<uint32_t> portOf (int parameterIndex) const noexcept
    {
        for (uint32_t i = 0; i < parameterPortCount; ++i)
            if (portParameters[i] != nullptr && portParameters[i]->getParameterIndex() == parameterIndex)
                return i;

        return std::nullopt;
    }

    void touch (uint32_t index, bool grabbed) const
    {
        if (host.touch != nullptr && host.touch->touch != nullptr)
            host.touch->touch (host.touch->handle, firstParameterPort + index, grabbed);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override
    {
        const auto index = portOf (parameterIndex);

        if (applyingHostValue || ! index || host.write == nullptr)
            return;

        // The plain value, as the port carries it (a choice as its index, the switch as 0 or 1).
        auto* parameter = portParameters[*index];
        const auto value = parameter->convertFrom0to1 (parameter->getValue());

        // A change outside a gesture (a value typed into a text box) is a gesture of its own.
        const auto single = ! gestureOpen[*index];
        if (single)
            touch (*index, true);

        host.write (host.controller, firstParameterPort + *index, sizeof (value), 0, &value);

        if (single)
            touch (*index, false);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        if (const auto index = portOf (parameterIndex); index && ! applyingHostValue && ! gestureOpen[*index])
        {
            gestureOpen[*index] = true;
            touch (*index, true);
        }
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        if (const auto index = portOf (parameterIndex); index && gestureOpen[*index])
        {
            gestureOpen[*index] = false;
            touch (*index, false);
        }
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The editor changed its own size (its resize corner): the frame and the host follow. */
    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        if (&component != editor.get() || ! wasResized || followingFrame)
            return;

        frame.setSize (editor->getWidth(), editor->getHeight());
        tellHostTheSize();
    }

    /** The frame was given a size (by the host, or after the editor's): the editor fills it within
        its limits, and the change is not reported back. */
    void followFrameSize()
    {
        if (editor == nullptr)
            return;

        const juce::ScopedValueSetter<bool> following (followingFrame, true);
        using Editor = MorvaneAudioProcessorEditor;
        editor->setBounds (0, 0, juce::jlimit (Editor::minimumWidth, Editor::maximumWidth, frame.getWidth()),
                           juce::jlimit (Editor::minimumHeight, Editor::maximumHeight, frame.getHeight()));
    }

    void tellHostTheSize() const
    {
        if (host.resize != nullptr && host.resize->ui_resize != nullptr)
            host.resize->ui_resize (host.resize->handle, frame.getWidth(), frame.getHeight());
    }

    // Declaration order matters: JUCE is up and the host's thread is its message thread before
    // anything else is made, and the editor goes before the processor it edits.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
    const HostLink host;
    MorvaneAudioProcessor* const running; // the plug-in instance's, with instance access
    std::unique_ptr<MorvaneAudioProcessor> controls;
    std::array<juce::RangedAudioParameter*, params::registrationOrder.size()> portParameters {};
    std::array<bool, params::registrationOrder.size()> gestureOpen {};
    bool applyingHostValue = false;
    bool followingFrame = false;
    WindowFrame frame;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;
};

void reportRefusal (const char* reason) { std::fprintf (stderr, "Morvane: the window cannot open: %s\n", reason); }

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const auto* parentFeature = findFeature (features, LV2_UI__parent);

    if (parentFeature == nullptr || parentFeature->data == nullptr)
    {
        reportRefusal ("the host gives it no parent window (ui:parent)");
        return nullptr;
    }

    if (widget == nullptr)
    {
        reportRefusal ("the host gives it no place for its window");
        return nullptr;
    }

    HostLink link;
    link.write = write;
    link.controller = controller;
    link.touch = featureData<LV2UI_Touch> (features, LV2_UI__touch);
    link.resize = featureData<LV2UI_Resize> (features, LV2_UI__resize);

    LV2_Handle running = nullptr;
    if (const auto* instance = findFeature (features, LV2_INSTANCE_ACCESS_URI))
        running = static_cast<LV2_Handle> (instance->data);

    const auto parent = static_cast<::Window> (reinterpret_cast<uintptr_t> (parentFeature->data));

    try
    {
        auto window = std::make_unique<PluginWindow> (link, parent, running);
        *widget = window->widget();
        return window.release();
    }
    catch (const std::exception& e)
    {
        reportRefusal (e.what());
    }

    return nullptr;
}

void cleanup (LV2UI_Handle ui) { delete static_cast<PluginWindow*> (ui); }

void portEvent (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<PluginWindow*> (ui)->portEvent (port, size, format, buffer);
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle ui)
                                                      {
                                                          static_cast<PluginWindow*> (ui)->idle();
                                                          return 0;
                                                      } };

    // The window's side of a size change, for hosts that set the window's size this way.
    static const LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle ui, int width, int height) {
                                                   return static_cast<PluginWindow*> (ui)->resizeFromHost (width,
                                                                                                           height);
                                               } };

    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;

    return nullptr;
}

/** Turtle with every name written out in full, so the text can go anywhere in the bundle's files. */
std::string iri (const std::string& name) { return "<" + name + ">"; }
std::string lv2Core (const char* term) { return iri (std::string (LV2_CORE_PREFIX) + term); }
std::string lv2Ui (const char* term) { return iri (std::string (LV2_UI_PREFIX) + term); }
} // namespace

std::string describeUi (const std::string& pluginUri, const std::string& binaryFileName)
{
    const auto ui = iri (uiUri (pluginUri));
    std::string ttl;

    ttl += iri (pluginUri) + " " + lv2Ui ("ui") + " " + ui + " .\n\n";
    ttl += ui + "\n";
    ttl += "    a " + lv2Ui ("X11UI") + " ;\n";
    ttl += "    " + lv2Core ("binary") + " " + iri (binaryFileName) + " ;\n";
    ttl += "    " + lv2Core ("requiredFeature") + " " + lv2Ui ("parent") + " ;\n";
    ttl += "    " + lv2Core ("optionalFeature") + " " + lv2Ui ("idleInterface") + " , " + lv2Ui ("touch") + " , "
           + iri (LV2_INSTANCE_ACCESS_URI) + " ;\n";
    ttl += "    " + lv2Core ("extensionData") + " " + lv2Ui ("idleInterface");

    // The window shows every parameter, so it asks for each parameter port's changes by symbol.
    for (const auto* symbol : params::registrationOrder)
        ttl += " ;\n    " + lv2Ui ("portNotification") + " [\n        " + lv2Ui ("plugin") + " " + iri (pluginUri)
               + " ;\n        " + lv2Core ("symbol") + " \"" + symbol + "\" ;\n        " + lv2Ui ("protocol") + " "
               + lv2Ui ("floatProtocol") + "\n    ]";

    ttl += " .\n";
    return ttl;
}
} // namespace morvane::lv2

#ifndef JucePlugin_LV2URI
#error "JucePlugin_LV2URI names the binary's plug-in; the build gives it"
#endif

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // One window per binary, the window of the binary's one plug-in (named by its identity).
    static const std::string uri = morvane::lv2::uiUri (JucePlugin_LV2URI);
    static const LV2UI_Descriptor descriptor { uri.c_str(), morvane::lv2::instantiate, morvane::lv2::cleanup,
                                               morvane::lv2::portEvent, morvane::lv2::extensionData };

    return index == 0 ? &descriptor : nullptr;
}
