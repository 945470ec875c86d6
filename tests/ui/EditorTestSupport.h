#pragma once

#include "../MessageLoop.h"
#include "plugin/KeltoProcessor.h"
#include "ui/KeltoEditor.h"

#include <functional>
#include <memory>

namespace zarvo::test
{
/** Clicks a button as the user would (JUCE's triggerClick, which a disabled button ignores) and
    runs the message loop until the click has been delivered. */
void click (juce::Button& button);

/** The plain value of a parameter of the processor. */
float plainValue (kelto::KeltoProcessor& processor, const juce::String& id);

/** Sets a parameter of the processor by its plain value, as a host does. */
void setPlainValue (kelto::KeltoProcessor& processor, const juce::String& id, float value);

/** The tick of the attachments' shared poller, now: every control bound to a parameter shows what
    the parameter holds, as the poller's timer makes it do about 30 times a second. */
void pollAttachments();

/** An unlinked processor: the session link is switched off while it is made. */
std::unique_ptr<kelto::KeltoProcessor> makeUnlinkedProcessor();

/** The component's picture at a scale. */
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

/** Keeps a picture as a test artefact: NAME in the build folder's screenshots/. */
void keepPicture (const juce::Image& image, const juce::String& name);
} // namespace zarvo::test

namespace zarvo::test
{
/** A mouse event on a component as JUCE would deliver it, for driving mouse handlers directly. */
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::ModifierKeys modifiers = {}, int clicks = 1,
                             juce::Point<float> downPosition = { -1.0f, -1.0f });
} // namespace zarvo::test
