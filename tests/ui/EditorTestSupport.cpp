/*
 * Drives the processor and its editor components from tests, with no host and no user. Parameters
 * are written and read by plain value, controls are brought up to date with a poll instead of a
 * timer, and clicks and mouse events are made by hand. Pictures can be checked in memory or kept
 * as PNG files.
 */
#include "EditorTestSupport.h"

#include "../ScopedEnvironment.h"
#include "ui/AttachmentPoller.h"

#include <gtest/gtest.h>

namespace zarvo::test
{
void click (juce::Button& button)
{
    button.triggerClick();
    // triggerClick only posts a message, so the button's handlers run in here and not in the call
    // before.
    EXPECT_TRUE (deliverPostedMessages());
}

float plainValue (kelto::KeltoProcessor& processor, const juce::String& id)
{
    return processor.getParameterTree().getRawParameterValue (id)->load();
}

void setPlainValue (kelto::KeltoProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    // Hosts speak in 0 to 1, so the value passes through the parameter's own range first. The id
    // must name an existing parameter.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void pollAttachments()
{
    juce::SharedResourcePointer<kelto::ui::AttachmentPoller>()->poll();
}

std::unique_ptr<kelto::KeltoProcessor> makeUnlinkedProcessor()
{
    // Must stay in scope until the constructor has run.
    ScopedEnvironment noLink ("KELTO_LINK", std::string ("0"));
    return std::make_unique<kelto::KeltoProcessor>();
}

juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

void keepPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (ZARVO_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}
} // namespace zarvo::test

namespace zarvo::test
{
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                             int clicks, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    // A negative x, as in the default, means pressed at the event's own position, so the event
    // does not count as dragged.
    const auto down = downPosition.x < 0.0f ? position : downPosition;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, down, now, clicks,
                             position != down);
}
} // namespace zarvo::test
