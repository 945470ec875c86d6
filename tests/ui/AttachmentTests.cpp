// The polled attachments: a control follows a parameter that another thread changed, on the poller's
// next tick and on the message thread (that the other thread is never woken is measured by the
// real-time test with the editor open); a user's click, drag or double-click reaches the parameter as
// gestures; a slider is set up as JUCE's own attachment sets one up; the shared poller ticks only
// while attachments exist, and an attachment dropped by another one's callback during a tick is not
// updated and makes the tick skip none of the others.
#include "EditorTestSupport.h"
#include "ui/AttachmentPoller.h"
#include "ui/ButtonAttachment.h"
#include "ui/PolledAttachment.h"
#include "ui/SliderAttachment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using kelto::ui::AttachmentPoller;
using kelto::ui::ButtonAttachment;
using kelto::ui::PolledAttachment;
using kelto::ui::SliderAttachment;
using zarvo::test::mouseEvent;
using zarvo::test::plainValue;
using zarvo::test::pollAttachments;

namespace
{
/** What the parameters tell the host, in order: "begin ID", "value ID" (once for a run of values)
    and "end ID". */
class HostLog : private juce::AudioProcessorListener
{
public:
    explicit HostLog (juce::AudioProcessor& processorToLog) : processor (processorToLog)
    {
        // Events are recorded only from here until the destructor removes the listener, so the
        // processor has to outlive the log.
        processor.addListener (this);
    }

    ~HostLog() override { processor.removeListener (this); }

    std::vector<std::string> events;

private:
    void add (const char* what, int index)
    {
        // The listener is told only an index; the cast gives access to paramID, so a parameter
        // that changes while a log exists has to be a RangedAudioParameter.
        const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        const auto event = std::string (what) + " " + parameter->paramID.toStdString();
        // An event equal to the one before it is dropped, so the several values of one drag read
        // as a single "value out_gain". The same rule applies to "begin" and "end".
        if (events.empty() || events.back() != event)
            events.push_back (event);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("value", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    juce::AudioProcessor& processor;
};

// As the plug-in wrappers deliver host automation: the value, then the listeners, on the calling thread.
void automate (juce::RangedAudioParameter& parameter, float plainValue)
{
    // The argument is in the parameter's own units, such as -6 for out_gain, while setValue and
    // the listeners take 0 to 1. The value is stored first, so that a listener that reads the
    // parameter already finds the new one. No gesture is begun or ended.
    const auto normalised = parameter.convertTo0to1 (plainValue);
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

// Members are destroyed in reverse order of declaration, so each attachment goes before its
// control, and both go before the processor that owns the parameters. Keep that order when adding
// members.
class AttachedControls : public testing::Test
{
protected:
    // The result is dereferenced unchecked, so the ID must be one the processor has.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor->getParameterTree().getParameter (id); }

    std::unique_ptr<kelto::KeltoProcessor> processor = zarvo::test::makeUnlinkedProcessor();
    juce::ToggleButton button;
    juce::Slider slider;
    ButtonAttachment buttonAttachment { parameter ("bypass"), button };
    SliderAttachment sliderAttachment { parameter ("out_gain"), slider };
};

// One call of an attachment's callback: the value it was given and whether it ran on the message
// thread.
struct Shown
{
    float value;
    bool onMessageThread;
};
} // namespace

// Three parameters are changed from a second thread, and the controls are checked three times:
// before a tick, after one, and after a second with nothing new to show. The end of the test
// leaves the ticking to the message loop.
TEST_F (AttachedControls, FollowAParameterChangedOnAnotherThreadOnTheNextTick)
{
    std::vector<Shown> shown;
    PolledAttachment gain (parameter ("b0_gain"), [&shown] (float value) {
        shown.push_back ({ value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    });

    std::thread host ([this] {
        automate (parameter ("bypass"), 1.0f);
        automate (parameter ("out_gain"), -6.0f);
        automate (parameter ("b0_gain"), 4.0f);
    });
    // After the join all three changes are complete, so the checks below cannot pass merely
    // because the other thread was late.
    host.join();
    EXPECT_FALSE (button.getToggleState()) << "nothing changed the control on the host's thread";
    EXPECT_TRUE (shown.empty());

    pollAttachments();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_NEAR (slider.getValue(), -6.0, 1.0e-4);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_NEAR (shown[0].value, 4.0f, 1.0e-4f);
    EXPECT_TRUE (shown[0].onMessageThread);

    pollAttachments();
    EXPECT_EQ (shown.size(), 1u) << "a value already shown is not shown again";

    // The poller's own timer does the same while the message loop runs.
    std::thread later ([this] { automate (parameter ("out_gain"), 3.5f); });
    later.join();
    // The slider still stands at -6 when the wait begins, so the condition can only come true
    // through a new update. There is no pollAttachments call here.
    EXPECT_TRUE (zarvo::test::runMessageLoopUntil ([this] { return std::abs (slider.getValue() - 3.5) < 1.0e-4; }));
}

TEST_F (AttachedControls, AUsersChangeReachesTheParameterAsOneGesture)
{
    // Without a text box the track gets the whole 200 pixels, so the press at x = 100 is in the
    // middle and the release at x = 150 well to the right of it.
    slider.setBounds (0, 0, 200, 24);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    struct Case
    {
        const char* name;
        std::function<void()> change;
        const char* id;
        std::function<bool (float)> reached;
    };
    // The cases share one fixture and build on each other: the second click undoes the first, and
    // the double-click needs the drag to have moved out_gain away from 0, or it would have no
    // value to send.
    const Case cases[] = {
        { "a click", [this] { zarvo::test::click (button); }, "bypass", [] (float value) { return value == 1.0f; } },
        { "a second click", [this] { zarvo::test::click (button); }, "bypass",
          [] (float value) { return value == 0.0f; } },
        { "a drag to the right",
          [this] {
              // Both drag steps lie between one press and one release, so the values they send
              // must fall within a single begin and end.
              const juce::Point<float> down { 100.0f, 12.0f };
              slider.mouseDown (mouseEvent (slider, down));
              slider.mouseDrag (mouseEvent (slider, { 120.0f, 12.0f }, {}, 1, down));
              slider.mouseDrag (mouseEvent (slider, { 150.0f, 12.0f }, {}, 1, down));
              slider.mouseUp (mouseEvent (slider, { 150.0f, 12.0f }, {}, 1, down));
          },
          "out_gain", [this] (float value) { return value > 5.0f && std::abs (value - slider.getValue()) < 1.0e-4; } },
        { "a double-click", [this] { slider.mouseDoubleClick (mouseEvent (slider, { 150.0f, 12.0f }, {}, 2)); },
          "out_gain", [] (float value) { return value == 0.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new log for each case starts empty, so the events of the case before do not count.
        HostLog log (*processor);
        c.change();
        // The parameter is read without a tick in between: this direction does not wait for the
        // poller.
        const auto value = plainValue (*processor, c.id);
        EXPECT_TRUE (c.reached (value)) << value;
        const auto id = std::string (c.id);
        EXPECT_EQ (log.events, (std::vector<std::string> { "begin " + id, "value " + id, "end " + id }));
    }
}

// The value set is compared with the parameter's present one, and out_gain starts at 0. Setting 0
// must therefore leave the log empty in both forms, without even a "value" entry. The change to 2
// then shows that the same attachment and log do report a real change.
TEST_F (AttachedControls, ASetValueThatIsAlreadyTheParametersMakesNoGesture)
{
    PolledAttachment attachment (parameter ("out_gain"), nullptr);
    HostLog log (*processor);

    attachment.setValueAsCompleteGesture (0.0f);
    attachment.setValueAsPartOfGesture (0.0f);
    EXPECT_TRUE (log.events.empty());

    attachment.setValueAsCompleteGesture (2.0f);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin out_gain", "value out_gain", "end out_gain" }));
}

// Two sliders are attached to the same parameter, one through each kind of attachment, and JUCE's
// serves as the reference. Comparisons are exact, without a tolerance, so both have to reach their
// numbers by equivalent arithmetic.
TEST (SliderAttachment, SetsTheSliderUpAsJucesOwnAttachmentDoes)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();

    for (const char* id : { "out_gain", "gain_scale", "b0_freq", "b0_q", "mr_depth" })
    {
        SCOPED_TRACE (id);
        auto& parameter = *processor->getParameterTree().getParameter (id);
        juce::Slider ours, juces;
        const SliderAttachment attachment (parameter, ours);
        const juce::SliderParameterAttachment reference (parameter, juces);

        EXPECT_EQ (ours.getMinimum(), juces.getMinimum());
        EXPECT_EQ (ours.getMaximum(), juces.getMaximum());
        EXPECT_EQ (ours.getInterval(), juces.getInterval());
        EXPECT_EQ (ours.getSkewFactor(), juces.getSkewFactor());
        EXPECT_EQ (ours.getDoubleClickReturnValue(), juces.getDoubleClickReturnValue());
        EXPECT_EQ (ours.getValue(), juces.getValue());

        for (const double proportion : { 0.0, 0.1, 0.37, 0.5, 0.93, 1.0 })
        {
            // The value and its text come from the reference slider and are given to both, so a
            // difference in one conversion does not carry over into the checks of the others.
            const auto value = juces.proportionOfLengthToValue (proportion);
            EXPECT_EQ (ours.proportionOfLengthToValue (proportion), value) << proportion;
            EXPECT_EQ (ours.valueToProportionOfLength (value), juces.valueToProportionOfLength (value)) << proportion;
            const auto text = juces.getTextFromValue (value);
            EXPECT_EQ (ours.getTextFromValue (value), text) << proportion;
            EXPECT_EQ (ours.getValueFromText (text), juces.getValueFromText (text)) << text;
        }

        // A value between two legal ones snaps alike; set with no notification, it moves no parameter.
        const auto between = juces.proportionOfLengthToValue (0.4321);
        // Both attachments share one parameter, so a notification from the first slider could move
        // the second and hide a difference in snapping.
        ours.setValue (between, juce::dontSendNotification);
        juces.setValue (between, juce::dontSendNotification);
        EXPECT_EQ (ours.getValue(), juces.getValue());
    }
}

//==============================================================================
TEST (AttachmentPoller, TicksOnlyWhileAttachmentsExist)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    // This pointer keeps the shared poller alive after the last attachment has gone, so the checks
    // at the end question the same object that ticked before.
    const juce::SharedResourcePointer<AttachmentPoller> poller;
    EXPECT_FALSE (poller->isTicking());

    {
        const PolledAttachment first (*processor->getParameterTree().getParameter ("bypass"), nullptr);
        const PolledAttachment second (*processor->getParameterTree().getParameter ("delta"), nullptr);
        EXPECT_TRUE (poller->isTicking());
        EXPECT_EQ (poller->getNumAttachments(), 2);
    }

    EXPECT_FALSE (poller->isTicking());
    EXPECT_EQ (poller->getNumAttachments(), 0);
}

// Removing an entry from a list during a walk over it shifts the later ones. With the order
// dropped, dropper, after, the dropper runs at index 1 and its removal of index 0 moves "after"
// from 2 to 1, where a plain step to index 2 would miss it. With dropper, dropped, after, the
// entry removed is the one due next and must not be called.
TEST (AttachmentPoller, AnAttachmentDroppedDuringATickIsNotUpdatedAndSkipsNoOther)
{
    struct Case
    {
        const char* name;
        bool droppedBeforeDropper; // in the order the attachments were made, which the tick keeps
        std::vector<std::string> updated;
    };
    const Case cases[] = {
        { "an earlier one", true, { "dropped", "dropper", "after" } },
        { "a later one", false, { "dropper", "after" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = zarvo::test::makeUnlinkedProcessor();
        auto& tree = processor->getParameterTree();
        std::vector<std::string> updated;
        // Makes a callback that appends its name to the list, so the list records both who was
        // updated and in what order.
        const auto note = [&updated] (const char* name) {
            return [&updated, name] (float) { updated.push_back (name); };
        };

        // Held by pointer, so that the dropper's callback can destroy the other attachment in the
        // middle of a tick and the creation order can differ by case.
        std::unique_ptr<PolledAttachment> dropped, dropper;
        const auto makeDropped = [&] {
            dropped = std::make_unique<PolledAttachment> (*tree.getParameter ("b0_q"), note ("dropped"));
        };
        if (c.droppedBeforeDropper)
            makeDropped();
        dropper = std::make_unique<PolledAttachment> (*tree.getParameter ("b0_freq"), [&] (float) {
            updated.push_back ("dropper");
            dropped.reset();
        });
        if (! c.droppedBeforeDropper)
            makeDropped();
        const PolledAttachment after (*tree.getParameter ("b0_gain"), note ("after"));

        // All three change before the single tick, so each attachment has an update due when its
        // turn comes. The parameters are set in the same order in both cases, so a different order
        // of updates can only come from the order of creation.
        for (const char* id : { "b0_q", "b0_freq", "b0_gain" })
            tree.getParameter (id)->setValueNotifyingHost (0.75f);
        pollAttachments();

        EXPECT_EQ (updated, c.updated);
        // Confirms that the dropper's callback really destroyed the attachment.
        EXPECT_TRUE (dropped == nullptr);
    }
}
