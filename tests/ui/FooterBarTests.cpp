// The footer bar: where every control and caption sits at the design size, linked (with MIX and
// OVERLAY) and unlinked (the range selector moving into their place); the selectors writing their
// choice and following automation on the next tick; MIX and OVERLAY as the own instance's flags;
// double-click resets of both sliders; and every parameter control following and editing another
// track's EQ while that one is on screen.
#include "../link/TestRegion.h"
#include "BarTestSupport.h"
#include "EditorTestSupport.h"
#include "ui/FooterBar.h"
#include "ui/widgets/KeltoLookAndFeel.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using namespace kelto;
using kelto::ui::FooterBar;
using kelto::ui::KeltoEditor;
using kelto::ui::Palette;
using zarvo::test::click;
using zarvo::test::plainValue;
using zarvo::test::runMessageLoopUntil;
using zarvo::test::setPlainValue;
using Rect = juce::Rectangle<int>;

namespace
{
// One row of the expected layout. The control is a function rather than a reference, so the same
// table can be applied to the new footer built in each round. There is no y or height here,
// because the layout test expects 22 and 24 for every row.
struct Placement
{
    const char* name;
    std::function<juce::Component&(FooterBar&)> control;
    int x, width; // x -1: hidden
};

std::vector<Placement> layoutFor (bool linked)
{
    // Linked, OVERLAY ends at 264 + 64 = 328 and the range selector follows at 340; unlinked, the
    // selector starts at 220, where MIX would have been. The controls from the oversampling
    // selector onwards keep their places in both cases.
    const int rangeX = linked ? 340 : 220;
    return {
        { "PRE", [] (FooterBar& f) -> juce::Component& { return f.getPreButton(); }, 12, 42 },
        { "POST", [] (FooterBar& f) -> juce::Component& { return f.getPostButton(); }, 58, 48 },
        { "SC", [] (FooterBar& f) -> juce::Component& { return f.getSidechainButton(); }, 110, 36 },
        { "FREEZE", [] (FooterBar& f) -> juce::Component& { return f.getFreezeButton(); }, 150, 58 },
        { "MIX", [] (FooterBar& f) -> juce::Component& { return f.getMixButton(); }, linked ? 220 : -1, 40 },
        { "OVERLAY", [] (FooterBar& f) -> juce::Component& { return f.getOverlayButton(); }, linked ? 264 : -1, 64 },
        { "range", [] (FooterBar& f) -> juce::Component& { return f.getRangeSelector(); }, rangeX, 190 },
        { "oversampling", [] (FooterBar& f) -> juce::Component& { return f.getOversamplingSelector(); }, 724, 120 },
        { "polarity", [] (FooterBar& f) -> juce::Component& { return f.getPolarityButton(); }, 854, 30 },
        { "AUTO GAIN", [] (FooterBar& f) -> juce::Component& { return f.getAutoGainButton(); }, 890, 80 },
        { "gain scale", [] (FooterBar& f) -> juce::Component& { return f.getGainScaleSlider(); }, 980, 122 },
        { "output", [] (FooterBar& f) -> juce::Component& { return f.getOutputSlider(); }, 1112, 144 },
    };
}

/** The footer painted on opaque black, as the editor's canvas shows it. */
juce::Image picture (FooterBar& footer)
{
    juce::Image image (juce::Image::RGB, footer.getWidth(), footer.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    // Passing true ignores the footer's own alpha level, so a faded component could not dim the
    // pixels that are measured later.
    footer.paintEntireComponent (g, true);
    return image;
}

// The first column, from the left of the area, holding a pixel brighter than the backdrop.
int firstLitColumn (const juce::Image& image, Rect area)
{
    // Columns form the outer loop, so the result is the leftmost lit column, whichever row it is
    // lit in.
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.05f)
                return x;
    // The areas searched here lie inside the image, so -1 cannot be mistaken for a column. It also
    // fails a caller's "at x or later" check, which catches a caption that was not painted.
    return -1;
}
} // namespace

TEST (FooterBarLayout, EveryControlSitsWhereTheRowsPutIt)
{
    // Declared before the linked processor, which is built on its bus, so that it is destroyed
    // after it.
    zarvo::test::TestRegion region;
    KeltoProcessor linked (region.bus());
    auto unlinked = zarvo::test::makeUnlinkedProcessor();

    for (const bool isLinked : { true, false })
    {
        SCOPED_TRACE (isLinked ? "linked" : "unlinked");
        view::EqView view (isLinked ? linked : *unlinked);
        FooterBar footer (view);
        // At this width the output slider ends at 1112 + 144 = 1256, which leaves 12 px on the
        // right, the same margin as PRE has on the left.
        footer.setSize (1268, 54);

        for (const auto& placement : layoutFor (isLinked))
        {
            auto& control = placement.control (footer);
            // For a hidden control only the visibility counts; its bounds are left unchecked.
            EXPECT_EQ (control.isVisible(), placement.x >= 0) << placement.name;
            if (placement.x >= 0)
            {
                EXPECT_EQ (control.getBounds(), Rect (placement.x, 22, placement.width, 24)) << placement.name;
            }
        }
    }
}

TEST (FooterBarLayout, CaptionsStartAtTheirControlsInTheRowAbove)
{
    // The expected x of the RANGE caption is the unlinked one, 220; a linked instance would have
    // its range selector at 340.
    auto processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view (*processor);
    FooterBar footer (view);
    // A component without a parent falls back to JUCE's default look-and-feel, so the shared one
    // has to be set on the footer itself before it is painted.
    footer.setLookAndFeel (&kelto::ui::sharedLookAndFeel());
    footer.setSize (1268, 54);
    const auto image = picture (footer);

    // The caption boxes are 12 px high, from 15 px above the controls (y 7 ... 19).
    const int starts[] = { 12, 220, 724, 980, 1112 }; // ANALYZER, RANGE, OVERSAMPLING, GAIN SCALE, OUT
    for (const int x : starts)
    {
        // The search starts 8 px left of the control, so a caption that begins too early is found
        // and fails the first check. For x = 12 it covers columns 4 to 43, and a first lit column
        // of 12, 13 or 14 passes.
        const auto first = firstLitColumn (image, Rect (x - 8, 7, 40, 12));
        EXPECT_GE (first, x) << "caption at " << x;
        EXPECT_LE (first, x + 2) << "caption at " << x;
        EXPECT_EQ (firstLitColumn (image, Rect (x, 0, 40, 7)), -1) << "nothing above the caption at " << x;
    }
    // Detached while both objects exist, as JUCE expects no component to be using a look-and-feel
    // when that one is destroyed.
    footer.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (FooterBarChoices, TheSelectorsWriteTheirChoiceAndFollowAutomationOnTheNextTick)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view (*processor);
    FooterBar footer (view);
    auto& range = footer.getRangeSelector();
    auto& oversampling = footer.getOversamplingSelector();
    ASSERT_EQ (range.getSelected(), 4) << "AUTO is the default";

    // Moving off the default of 4 first gives the later click on button 4 a change to write;
    // without this step the click would prove nothing.
    setPlainValue (*processor, "db_range", 0.0f);
    footer.timerCallback();
    EXPECT_EQ (range.getSelected(), 0);

    click (range.getButton (4));
    EXPECT_FLOAT_EQ (plainValue (*processor, "db_range"), 4.0f);
    click (oversampling.getButton (1));
    EXPECT_FLOAT_EQ (plainValue (*processor, "oversample"), 1.0f);

    setPlainValue (*processor, "db_range", 1.0f);
    setPlainValue (*processor, "oversample", 2.0f);
    // The selector still shows the button clicked above, because timerCallback is what makes it
    // read the parameter again. The test calls it by hand and so decides when the tick happens.
    EXPECT_EQ (range.getSelected(), 4) << "until the tick";
    footer.timerCallback();
    EXPECT_EQ (range.getSelected(), 1);
    // The index and the buttons are checked separately: the new button has to light up and the old
    // one has to go out.
    EXPECT_TRUE (range.getButton (1).getToggleState());
    EXPECT_FALSE (range.getButton (4).getToggleState());
    EXPECT_EQ (oversampling.getSelected(), 2);
}

TEST (FooterBarChoices, MixAndOverlayAreTheInstancesFlags)
{
    zarvo::test::TestRegion region;
    KeltoProcessor processor (region.bus());
    // Set before the view and the footer exist, so the first two checks show that a new footer
    // starts from the current flags without waiting for a tick.
    processor.setOverlayOn (true);
    view::EqView view (processor);
    FooterBar footer (view);
    EXPECT_FALSE (footer.getMixButton().getToggleState());
    EXPECT_TRUE (footer.getOverlayButton().getToggleState());

    click (footer.getMixButton());
    click (footer.getOverlayButton());
    EXPECT_TRUE (processor.isMixOpen());
    EXPECT_FALSE (processor.isOverlayOn());

    // The keys "m" and "o" change the flags elsewhere; the buttons follow on the tick.
    processor.setMixOpen (false);
    // Both flags are now the opposite of what the clicks left, so each button has to move to pass.
    processor.setOverlayOn (true);
    footer.timerCallback();
    EXPECT_FALSE (footer.getMixButton().getToggleState());
    EXPECT_TRUE (footer.getOverlayButton().getToggleState());
}

TEST (FooterBarSliders, DoubleClickReturnsToUnityAndFullScale)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    view::EqView view (*processor);
    FooterBar footer (view);
    footer.setSize (1268, 54);

    struct Case
    {
        const char* id;
        juce::Slider& slider;
        float moved, reset;
        const char* text;
    };
    // The moved values differ from the reset ones, so a double-click that did nothing would fail.
    // Both -7.5 and 150 are exact as float, which lets the slider's double be compared with them
    // directly.
    const Case cases[] = {
        { "out_gain", footer.getOutputSlider(), -7.5f, 0.0f, "0.0 dB" },
        { "gain_scale", footer.getGainScaleSlider(), 150.0f, 100.0f, "100 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        setPlainValue (*processor, c.id, c.moved);
        // The slider hears of a parameter change through its attachment, so the attachments are
        // polled before its value is read.
        zarvo::test::pollAttachments();
        EXPECT_DOUBLE_EQ (c.slider.getValue(), c.moved);

        c.slider.mouseDoubleClick (zarvo::test::mouseEvent (c.slider, { 40.0f, 12.0f }, {}, 2));
        EXPECT_FLOAT_EQ (plainValue (*processor, c.id), c.reset);
        // The text comes from the slider's own formatter, which pins the decimals and the unit
        // along with the value.
        EXPECT_EQ (c.slider.getTextFromValue (c.slider.getValue()), c.text);
    }
}

//==============================================================================
TEST (FooterBarRemote, AnotherTracksEqIsShownAndEditedMixAndOverlayStayOwn)
{
    zarvo::test::TestRegion region;
    KeltoProcessor own (region.bus()), other (region.bus());
    // These values differ from what the own instance holds, for example -5 against 0 for
    // "out_gain" and 1 against 4 for "db_range", so a footer still showing the own EQ is caught.
    setPlainValue (other, "out_gain", -5.0f);
    setPlainValue (other, "an_pre", 0.0f);
    setPlainValue (other, "db_range", 1.0f);
    setPlainValue (other, "oversample", 2.0f);
    setPlainValue (other, "gain_scale", 50.0f);

    KeltoEditor editor (own);
    auto& footer = editor.getFooter();
    // Reads the colour anew on each call, since it changes with the track on screen.
    const auto outputFill = [&footer] {
        return footer.getOutputSlider().findColour (juce::Slider::rotarySliderFillColourId);
    };
    EXPECT_EQ (outputFill(), Palette::accent.withAlpha ((juce::uint8) 0xcc));

    // The values are checked straight after setTarget without a further wait, so they have to be
    // on the bus beforehand. A readable block alone does not end the wait; its value 360 must also
    // be below 0.5.
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        link::ParameterBlock block;
        return region.bus()->readParameters (other.getLinkSlot(), block) && block.values[360] < 0.5f;
    })) << "the other track has published its parameters";
    editor.getView().setTarget (other.getLinkSlot());
    ASSERT_TRUE (editor.getView().isRemote());

    // No tick is triggered in between: switching the target has to refresh sliders, buttons,
    // selectors and colour by itself.
    EXPECT_DOUBLE_EQ (footer.getOutputSlider().getValue(), -5.0);
    EXPECT_DOUBLE_EQ (footer.getGainScaleSlider().getValue(), 50.0);
    EXPECT_FALSE (footer.getPreButton().getToggleState());
    EXPECT_EQ (footer.getRangeSelector().getSelected(), 1);
    EXPECT_EQ (footer.getOversamplingSelector().getSelected(), 2);
    EXPECT_EQ (outputFill(), juce::Colour (other.getTrackColour()).withAlpha ((juce::uint8) 0xcc));

    // Each action asks for a value the other track does not have yet: range 1 to 2, oversampling 2
    // to 0, output -5 to 0, PRE off to on.
    click (footer.getAutoGainButton());
    click (footer.getPreButton());
    click (footer.getRangeSelector().getButton (2));
    click (footer.getOversamplingSelector().getButton (0));
    footer.getOutputSlider().mouseDoubleClick (zarvo::test::mouseEvent (footer.getOutputSlider(), { 40, 12 }, {}, 2));
    click (footer.getMixButton());

    // The edits reach the other processor over the link and not within the click, so the test runs
    // the message loop until all five have arrived.
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        return plainValue (other, "auto_gain") == 1.0f && plainValue (other, "an_pre") == 1.0f
               && plainValue (other, "db_range") == 2.0f && plainValue (other, "oversample") == 0.0f
               && plainValue (other, "out_gain") == 0.0f;
    }));
    EXPECT_TRUE (own.isMixOpen()) << "MIX stays the own instance's";
    EXPECT_FALSE (other.isMixOpen());
    // The own parameters keep their defaults; an edit that went to both instances would show here.
    EXPECT_FLOAT_EQ (plainValue (own, "auto_gain"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (own, "db_range"), 4.0f);

    // A target of -1 brings the own EQ back, again with the footer following at once: output 0 and
    // range 4 instead of the other track's values.
    editor.getView().setTarget (-1);
    EXPECT_EQ (outputFill(), Palette::accent.withAlpha ((juce::uint8) 0xcc));
    EXPECT_DOUBLE_EQ (footer.getOutputSlider().getValue(), 0.0);
    EXPECT_EQ (footer.getRangeSelector().getSelected(), 4);
}
