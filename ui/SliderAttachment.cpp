/*
 * Gives a slider the parameter's range, text and default, then passes values both ways through a
 * PolledAttachment. Parameter changes arrive in setValue() and slider changes in
 * sliderValueChanged(), and a shared flag stops the first from setting off the second. The drag
 * callbacks open and close the gesture around the values sent in between.
 */
#include "SliderAttachment.h"

namespace kelto::ui
{
namespace
{
juce::NormalisableRange<float>& withEnds (juce::NormalisableRange<float>& range, double start, double end)
{
    range.start = (float) start;
    range.end = (float) end;
    return range;
}

// The parameter's own mapping, applied between whatever ends the slider's range has by then.
juce::NormalisableRange<double> sliderRangeOf (const juce::RangedAudioParameter& parameter)
{
    auto range = parameter.getNormalisableRange();

    // Each function holds its own copy of the range, whose ends it overwrites on every call; that
    // is why the lambdas are mutable.
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [range] (double start, double end, double normalised) mutable {
            return (double) withEnds (range, start, end).convertFrom0to1 ((float) normalised);
        },
        [range] (double start, double end, double plain) mutable {
            return (double) withEnds (range, start, end).convertTo0to1 ((float) plain);
        },
        [range] (double start, double end, double plain) mutable {
            return (double) withEnds (range, start, end).snapToLegalValue ((float) plain);
        }
    };
    // This constructor takes only the ends and the functions, so interval and skew have to be
    // copied over separately.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    return sliderRange;
}
} // namespace

SliderAttachment::SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& sliderToAttach)
    : slider (sliderToAttach), attachment (parameter, [this] (float value) { setValue (value); })
{
    // Both text functions refer to the parameter and stay on the slider after this attachment is
    // gone, so the parameter must outlive their use.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text) {
        return (double) parameter.convertFrom0to1 (parameter.getValueForText (text));
    };
    slider.textFromValueFunction = [&parameter] (double value) {
        return parameter.getText (parameter.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));
    slider.setNormalisableRange (sliderRangeOf (parameter));

    // The range has to be set first, or the value would be limited to the slider's old ends. The
    // slider does not notify when its value stays the same, so valueChanged() is called once by
    // hand. Listening starts last, so none of this setup is written back to the parameter.
    sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::setValue (float plainValue)
{
    const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
    // The notification must be synchronous: it then arrives while the flag is still set. A later
    // one would be sent back to the parameter as if the user had moved the slider.
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}
} // namespace kelto::ui
