// The look and feel and the simple widgets: a pill button at rest draws only its caption, hovered
// it adds a dim white underline, pressed a bright one, and toggled its underline in its accent
// whatever the mouse does; a box button's own colour counts only when it is opaque enough; a
// disabled caption is grey whatever its state; a bipolar dial marks its zero and starts its fill
// there; tooltips open away from the corner the mouse is in; Segmented and TabStrip clamp their
// selection and ignore clicks beside their items.
#include "EditorTestSupport.h"
#include "ui/widgets/FontSet.h"
#include "ui/widgets/KeltoLookAndFeel.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/PillButton.h"
#include "ui/widgets/Segmented.h"
#include "ui/widgets/TabStrip.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kelto::ui;
using zarvo::test::mouseEvent;
using zarvo::test::snapshot;

namespace
{
/** The component alone on an opaque black backdrop, as the editor's canvas would show it. */
juce::Image picture (juce::Component& component)
{
    component.setLookAndFeel (&sharedLookAndFeel());
    juce::Component backdrop;
    backdrop.setOpaque (true);
    backdrop.setSize (component.getWidth(), component.getHeight());
    backdrop.addAndMakeVisible (component);
    component.setTopLeftPosition (0, 0);

    juce::Image image (juce::Image::ARGB, backdrop.getWidth(), backdrop.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        backdrop.paintEntireComponent (g, true);
    }
    backdrop.removeChildComponent (&component);
    component.setLookAndFeel (nullptr);
    return image;
}

bool isBlack (juce::Colour c) { return c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0; }

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

bool isOrange (juce::Colour c) { return c.getRed() > c.getBlue() + 40; }
bool isGrey (juce::Colour c) { return std::abs (c.getRed() - c.getBlue()) <= 2 && c.getRed() > 0; }
} // namespace

TEST (LookAndFeel, PillButtonDrawsItsUnderlineOnlyWhenToggledHoveredOrPressed)
{
    enum class Underline
    {
        none,
        white,
        accent
    };
    const struct
    {
        const char* name;
        bool toggled;
        juce::Button::ButtonState state;
        Underline underline;
        int brightest; // the underline's brightest channel on black, for a white one
    } cases[] = {
        { "at rest only the caption is drawn", false, juce::Button::buttonNormal, Underline::none, 0 },
        { "hovered: a dim white underline", false, juce::Button::buttonOver, Underline::white, 153 },
        { "pressed: a bright white underline", false, juce::Button::buttonDown, Underline::white, 230 },
        { "toggled: the accent underline", true, juce::Button::buttonNormal, Underline::accent, 0 },
        { "toggled and hovered: still the accent", true, juce::Button::buttonOver, Underline::accent, 0 },
        { "toggled and pressed: still the accent", true, juce::Button::buttonDown, Underline::accent, 0 },
    };
    const auto underlineRow = juce::Rectangle<int> (0, 21, 66, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PillButton pill ("DELTA", true);
        pill.setSize (66, 26);
        pill.accentColour = Palette::accentSoft;
        pill.setToggleState (c.toggled, juce::dontSendNotification);
        // Becoming visible resets a button's state from the mouse, so it has to be visible first.
        pill.setVisible (true);
        pill.setState (c.state);

        const auto image = picture (pill);
        ASSERT_EQ (pill.getState(), c.state) << "the state the picture was taken in";

        const auto white =
            countPixels (image, underlineRow, [] (auto p) { return isGrey (p) && p.getRed() > 40; });
        const auto orange = countPixels (image, underlineRow, isOrange);

        switch (c.underline)
        {
            case Underline::none:
                EXPECT_EQ (countPixels (image, underlineRow, [] (auto p) { return ! isBlack (p); }), 0);
                break;

            case Underline::white:
            {
                EXPECT_GT (white, 20);
                EXPECT_EQ (orange, 0);
                int brightest = 0;
                for (int y = underlineRow.getY(); y < underlineRow.getBottom(); ++y)
                    for (int x = underlineRow.getX(); x < underlineRow.getRight(); ++x)
                        brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());
                EXPECT_NEAR (brightest, c.brightest, 8);
                break;
            }

            case Underline::accent:
                EXPECT_GT (orange, 20);
                EXPECT_EQ (white, 0);
                EXPECT_GT (countPixels (image, { 0, 0, 66, 20 }, isOrange), 0)
                    << "toggled caption in the accent";
                break;
        }
    }
}

TEST (LookAndFeel, DisabledCaptionIsGreyWhateverItsState)
{
    PillButton pill ("BYPASS", true);
    pill.accentColour = Palette::red;
    pill.setSize (74, 26);
    pill.setToggleState (true, juce::dontSendNotification);
    pill.setEnabled (false);

    const auto image = picture (pill);
    const auto captionArea = juce::Rectangle<int> (0, 0, 74, 20);
    EXPECT_GT (countPixels (image, captionArea, isGrey), 10);
    EXPECT_EQ (countPixels (image, captionArea, isOrange), 0);
}

TEST (LookAndFeel, BoxButtonUsesItsOwnColourOnlyWhenOpaqueEnough)
{
    const struct
    {
        juce::Colour own, expected;
    } cases[] = {
        { juce::Colours::transparentBlack, Palette::fill },
        { juce::Colour (0x0aff0000), Palette::fill },              // alpha 10: still unset
        { juce::Colour (0xff2040a0), juce::Colour (0xff2040a0) },  // opaque: as given
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (60, 24);
        button.setColour (juce::TextButton::buttonColourId, c.own);
        const auto pixel = picture (button).getPixelAt (6, 12);
        const auto expected = juce::Colours::black.overlaidWith (c.expected);
        EXPECT_EQ (pixel.getARGB(), expected.getARGB()) << c.own.toDisplayString (true);
    }
}

TEST (LookAndFeel, BipolarDialMarksItsZeroAndFillsFromIt)
{
    // A 100 x 100 dial: radius 46 around (50, 50). JUCE's default angles put the middle of the
    // range at 12 o'clock, where a bipolar range's zero mark sits on radius 50.5.
    juce::Slider bipolar (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    bipolar.setRange (-12.0, 12.0);
    bipolar.setValue (0.0);
    bipolar.setSize (100, 100);
    const auto atZero = picture (bipolar);
    EXPECT_FALSE (isBlack (atZero.getPixelAt (50, 0))) << "zero mark just outside the arc at the top";

    juce::Slider positive (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    positive.setRange (0.0, 10.0);
    positive.setValue (0.0);
    positive.setSize (100, 100);
    const auto atStart = picture (positive);
    EXPECT_TRUE (isBlack (atStart.getPixelAt (50, 0))) << "no zero mark on a one-sided range";

    // Turned up, the bipolar fill runs from 12 o'clock clockwise: the arc at 1 o'clock is lit
    // in the fill colour while the arc at 11 o'clock shows only the track.
    bipolar.setValue (6.0);
    const auto turned = picture (bipolar);
    const auto arcPoint = [] (float degrees) {
        const auto a = juce::degreesToRadians (degrees);
        return juce::Point<int> (juce::roundToInt (50.0f + 46.0f * std::sin (a)),
                                 juce::roundToInt (50.0f - 46.0f * std::cos (a)));
    };
    const auto lit = turned.getPixelAt (arcPoint (30.0f).x, arcPoint (30.0f).y);
    const auto unlit = turned.getPixelAt (arcPoint (-30.0f).x, arcPoint (-30.0f).y);
    EXPECT_GT (lit.getBrightness(), unlit.getBrightness() + 0.2f);
}

TEST (LookAndFeel, TooltipsOpenAwayFromTheCornerOfTheMouse)
{
    auto& lookAndFeel = sharedLookAndFeel();
    const juce::Rectangle<int> parent (0, 0, 1296, 760);
    const juce::String tip = "Band on / off";
    const auto width = juce::roundToInt (makeFont (fonts().regular, 15.0f).getStringWidthFloat (tip) + 20.0f);

    const auto upperLeft = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, parent);
    EXPECT_EQ (upperLeft, juce::Rectangle<int> (114, 108, width, 24));

    const auto lowerRight = lookAndFeel.getTooltipBounds (tip, { 1200, 700 }, parent);
    EXPECT_EQ (lowerRight, juce::Rectangle<int> (1200 - width - 8, 670, width, 24));

    const auto nearTheEdge = lookAndFeel.getTooltipBounds (tip, { 640, 2 }, parent.withWidth (660));
    EXPECT_LE (nearTheEdge.getRight(), 660) << "kept inside the parent";
}

TEST (Widgets, SegmentedClampsItsSelectionAndReportsOnlyClicks)
{
    Segmented range ({ "±3", "±6", "±12", "±30", "AUTO" }, 2001);
    range.setSize (190, 24);
    int reported = -1;
    range.onChange = [&] (int index) { reported = index; };

    range.setSelected (-1);
    EXPECT_EQ (range.getSelected(), 0);
    range.setSelected (9);
    EXPECT_EQ (range.getSelected(), 4);
    EXPECT_TRUE (range.getButton (4).getToggleState());
    EXPECT_FALSE (range.getButton (0).getToggleState());
    EXPECT_EQ (reported, -1) << "setSelected does not notify";

    zarvo::test::click (range.getButton (2));
    EXPECT_EQ (reported, 2);
    EXPECT_EQ (range.getSelected(), 2);
    EXPECT_FALSE (range.getButton (4).getToggleState());

    // (190 - 15 + 3) / 5 = 35 wide, 3 px apart.
    EXPECT_EQ (range.getButton (1).getBounds(), juce::Rectangle<int> (38, 0, 35, 24));
}

TEST (Widgets, TabStripClampsAndIgnoresClicksBesideItsTabs)
{
    TabStrip single ({ "ONLY" });
    single.setSize (90, 20);
    single.setSelected (3, false);
    EXPECT_EQ (single.getSelected(), 0);

    TabStrip tabs ({ "AUTO", "MANUAL" });
    tabs.setSize (100, 24);
    int reported = -1;
    tabs.onChange = [&] (int index) { reported = index; };

    tabs.mouseDown (mouseEvent (tabs, { 100.0f, 10.0f }));
    EXPECT_EQ (reported, -1) << "right of the last tab";
    tabs.mouseDown (mouseEvent (tabs, { 60.0f, 10.0f }));
    EXPECT_EQ (reported, 1);
    reported = -1;
    tabs.mouseDown (mouseEvent (tabs, { 70.0f, 10.0f }));
    EXPECT_EQ (reported, -1) << "no notification when nothing changed";
    tabs.setSelected (0, true);
    EXPECT_EQ (reported, 0);

    tabs.mouseMove (mouseEvent (tabs, { 10.0f, 10.0f }));
    EXPECT_EQ (tabs.getHovered(), 0);
    tabs.mouseMove (mouseEvent (tabs, { -5.0f, 10.0f }));
    EXPECT_EQ (tabs.getHovered(), -1);
}
