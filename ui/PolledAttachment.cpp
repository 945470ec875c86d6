/*
 * Compares the parameter's normalised value with the one last shown and passes any difference on
 * to the callback as a plain value. Edits made here go to the host first and then through the same
 * update(), so the callback has one path for both directions and the next poll finds nothing new.
 */
#include "PolledAttachment.h"

namespace kelto::ui
{
PolledAttachment::PolledAttachment (juce::RangedAudioParameter& parameterToFollow,
                                    std::function<void (float)> callback)
    : parameter (parameterToFollow),
      onParameterChanged (std::move (callback)),
      shownValue (parameterToFollow.getValue())
{
    // Comes last, when the callback and shown value are ready for update().
    poller->add (*this);
}

PolledAttachment::~PolledAttachment()
{
    poller->remove (*this);
}

void PolledAttachment::sendInitialUpdate()
{
    shownValue = parameter.getValue();

    if (onParameterChanged)
        onParameterChanged (parameter.convertFrom0to1 (shownValue));
}

void PolledAttachment::update()
{
    const auto value = parameter.getValue();
    if (value == shownValue)
        return;

    // Stored before the callback runs, so a callback that leads back into update() finds no
    // difference and does not repeat itself.
    shownValue = value;

    if (onParameterChanged)
        onParameterChanged (parameter.convertFrom0to1 (value));
}

template <typename Change>
void PolledAttachment::changeIfDifferent (float plainValue, Change&& change)
{
    // Compared in normalised form, as the parameter stores it.
    const auto normalised = parameter.convertTo0to1 (plainValue);

    if (parameter.getValue() != normalised)
        change (normalised);
}

void PolledAttachment::setValueAsCompleteGesture (float plainValue)
{
    changeIfDifferent (plainValue, [this] (float normalised) {
        beginGesture();
        parameter.setValueNotifyingHost (normalised);
        update();
        endGesture();
    });
}

void PolledAttachment::beginGesture()
{
    parameter.beginChangeGesture();
}

void PolledAttachment::setValueAsPartOfGesture (float plainValue)
{
    changeIfDifferent (plainValue, [this] (float normalised) {
        parameter.setValueNotifyingHost (normalised);
        update();
    });
}

void PolledAttachment::endGesture()
{
    parameter.endChangeGesture();
}
} // namespace kelto::ui
