// The ring dial on real band parameters: a stepped ring moves only once the drag has travelled half
// a step and forgets that travel on every press; a disabled ring cannot be hovered, dragged or reset
// and is drawn at a quarter of its value colour with its legend faint; a ring resting on its start
// angle draws no value arc; scrolling a stepped ring at either end changes nothing but is still an
// edit.
#include "EditorTestSupport.h"
#include "ui/widgets/RingDial.h"

#include <gtest/gtest.h>

using kelto::ui::RingDial;
using zarvo::test::mouseEvent;
using zarvo::test::plainValue;
using zarvo::test::setPlainValue;

namespace
{
// A 200 x 140 dial with a 60 px legend: rings centred at (130, 70), ring 0 at radius 61.5 and
// ring 1 at 43.5 (13 px rings, 5 px apart).
constexpr float kCentreX = 130.0f, kCentreY = 70.0f;
constexpr float kRing0Radius = 61.5f, kRing1Radius = 43.5f;

juce::Point<float> topOfRing (float radius)
{
    return { kCentreX, kCentreY - radius };
}

juce::Image onBlack (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    component.paintEntireComponent (g, true);
    return image;
}

int countRedPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            count += c.getRed() > c.getBlue() + 60 ? 1 : 0;
        }
    return count;
}

class RingDialTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dial.setSize (200, 140);
        dial.legendWidth = 60.0f;
        dial.accentColour = juce::Colours::grey; // keeps the centre glow out of the red count
        dial.onEdit = [this] { ++edits; };
    }

    juce::RangedAudioParameter* param (const char* id) { return processor->getParameterTree().getParameter (id); }

    void press (juce::Point<float> at) { dial.mouseDown (mouseEvent (dial, at)); }
    void dragTo (juce::Point<float> at, juce::Point<float> from) { dial.mouseDrag (mouseEvent (dial, at, {}, 1, from)); }
    void release (juce::Point<float> at) { dial.mouseUp (mouseEvent (dial, at)); }

    /** One press, a drag upwards by the given distances in turn, and the release. */
    void dragUp (std::initializer_list<float> distances)
    {
        const auto start = topOfRing (kRing0Radius);
        auto at = start;
        press (at);
        for (auto distance : distances)
        {
            at = at.translated (0.0f, -distance);
            dragTo (at, start);
        }
        release (at);
    }

    std::unique_ptr<kelto::KeltoProcessor> processor = zarvo::test::makeUnlinkedProcessor();
    RingDial dial;
    int edits = 0;
};
} // namespace

TEST_F (RingDialTest, SteppedRingMovesOnlyPastHalfAStepAndForgetsTravelOnEveryPress)
{
    setPlainValue (*processor, "b0_slope", 3.0f);
    dial.setRings ({ { "Slope", param ("b0_slope"), false, 8, juce::Colours::white, true } });

    // Eight steps over 180 px: half a step is 11.25 px of travel.
    dragUp ({ 10.0f });
    EXPECT_EQ (plainValue (*processor, "b0_slope"), 3.0f) << "10 px is less than half a step";
    dragUp ({ 6.0f, 6.0f });
    EXPECT_EQ (plainValue (*processor, "b0_slope"), 4.0f) << "12 px in one drag crosses half a step";

    // 9 px and then 3 px would cross half a step together, but each press starts from nothing.
    dragUp ({ 9.0f });
    dragUp ({ 3.0f });
    EXPECT_EQ (plainValue (*processor, "b0_slope"), 4.0f);
    EXPECT_EQ (edits, 4) << "every release ends an edit";
    EXPECT_FLOAT_EQ (dial.getValue (0), param ("b0_slope")->getValue());
}

TEST_F (RingDialTest, DisabledRingCannotBeHoveredDraggedOrReset)
{
    setPlainValue (*processor, "b0_q", 4.0f);
    dial.setRings ({ { "Freq", param ("b0_freq"), false, 0, juce::Colours::red, true },
                     { "Q", param ("b0_q"), false, 0, juce::Colours::red, false } });
    const auto onDisabled = topOfRing (kRing1Radius);

    EXPECT_EQ (dial.ringAt (onDisabled), -1);
    dial.mouseMove (mouseEvent (dial, onDisabled));
    EXPECT_EQ (dial.getHoveredRing(), -1);

    press (onDisabled);
    EXPECT_EQ (dial.getDraggedRing(), -1);
    dragTo (onDisabled.translated (0.0f, -60.0f), onDisabled);
    release (onDisabled);
    dial.mouseDoubleClick (mouseEvent (dial, onDisabled, {}, 2));
    EXPECT_FLOAT_EQ (plainValue (*processor, "b0_q"), 4.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "b0_freq"), 1000.0f) << "the ring outside is not touched either";

    dial.setRingEnabled (1, true);
    EXPECT_EQ (dial.ringAt (onDisabled), 1);
    dial.mouseDoubleClick (mouseEvent (dial, onDisabled, {}, 2));
    EXPECT_NEAR (plainValue (*processor, "b0_q"), 1.0f, 1e-4f) << "enabled, it resets to its default";
}

TEST_F (RingDialTest, DisabledRingIsDrawnAtAQuarterAndItsLegendFaint)
{
    setPlainValue (*processor, "b0_q", 40.0f); // the whole arc lit
    const auto arcPixel = topOfRing (kRing0Radius).roundToInt();
    const juce::Point<int> legendDot (4, 61); // row 0 of one ring: y = 70 - 15, its dot at y + 4 .. y + 9

    auto draw = [&] (bool enabled) {
        dial.setRings ({ { "Q", param ("b0_q"), false, 0, juce::Colours::red, enabled } });
        const auto image = onBlack (dial);
        return std::pair<int, int> { image.getPixelAt (arcPixel.x, arcPixel.y).getRed(),
                                     image.getPixelAt (legendDot.x, legendDot.y).getRed() };
    };

    const auto [arcOn, dotOn] = draw (true);
    const auto [arcOff, dotOff] = draw (false);
    EXPECT_NEAR (arcOn, 0.82 * 255 + 0.18 * 23, 4) << "red at 0.82 over the track";
    EXPECT_NEAR (arcOff, 0.205 * 255 + 0.795 * 23, 4) << "a quarter of that over the track";
    EXPECT_NEAR (dotOn, 255, 2);
    EXPECT_NEAR (dotOff, 0.35 * 255, 3);
}

TEST_F (RingDialTest, RingOnItsStartAngleDrawsNoValueArc)
{
    struct Case
    {
        const char* name;
        bool bipolar;
        float gainDb; // -30 .. 30: 0 dB is the middle of the ring
        bool arcDrawn;
    };
    const Case cases[] = {
        { "unipolar at its minimum", false, -30.0f, false },
        { "bipolar at its centre", true, 0.0f, false },
        { "unipolar just above its minimum", false, -29.0f, true },
        { "bipolar just right of its centre", true, 1.0f, true },
    };

    dial.legendWidth = 0.0f;
    dial.setSize (140, 140);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPlainValue (*processor, "b0_gain", c.gainDb);
        dial.setRings ({ { "Gain", param ("b0_gain"), c.bipolar, 0, juce::Colours::red, true } });
        const auto redPixels = countRedPixels (onBlack (dial));
        if (c.arcDrawn)
            EXPECT_GT (redPixels, 20);
        else
            EXPECT_EQ (redPixels, 0) << "only the white knob dot on the track";
    }
}

TEST_F (RingDialTest, ScrollingASteppedRingAtEitherEndStillCallsOnEdit)
{
    struct Case
    {
        float slope, deltaY, expected;
    };
    const Case cases[] = {
        { 7.0f, 1.0f, 7.0f },  // at the last step, up
        { 0.0f, -1.0f, 0.0f }, // at the first step, down
        { 7.0f, -1.0f, 6.0f }, // away from the end it moves one step
        { 0.0f, 0.5f, 1.0f },  // any upward amount is one step
    };

    dial.setRings ({ { "Slope", param ("b0_slope"), false, 8, juce::Colours::white, true } });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "slope " << c.slope << ", wheel " << c.deltaY);
        setPlainValue (*processor, "b0_slope", c.slope);
        zarvo::test::pollAttachments();
        edits = 0;
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        dial.mouseWheelMove (mouseEvent (dial, topOfRing (kRing0Radius)), wheel);
        EXPECT_EQ (plainValue (*processor, "b0_slope"), c.expected);
        EXPECT_EQ (edits, 1);
    }
}
