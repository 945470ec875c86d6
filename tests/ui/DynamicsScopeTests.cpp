// The dynamics scope: its scale is +-6 dB per half height until the range needs more, the range
// shows as a dashed line only when it is not 0, and the readout shows one decimal with a plus sign
// only above +0.05 dB.
#include "EditorTestSupport.h"
#include "ui/widgets/DynamicsScope.h"

#include <gtest/gtest.h>

using kelto::ui::DynamicsScope;

namespace
{
bool isAccent (juce::Colour c)
{
    return c.getRed() > c.getBlue() + 20;
}
} // namespace

TEST (DynamicsScope, RangeSetsTheScaleAndTheDashedLine)
{
    // 150 x 110: plot from y 6 to 104 with its zero line at 55, the graph from x 20 to 148.
    struct Case
    {
        const char* name;
        float range;
        float scaleDb;
        bool topFilled; // +6 dB reaches the top of the plot
        int dashRow;    // where the range line is, or would be
        bool dashed;
    };
    const Case cases[] = {
        { "range 0", 0.0f, 6.0f, true, 55, false },
        { "range -6: 8 dB per half height", -6.0f, 8.0f, false, 91, true },
        { "range +3: still 6 dB", 3.0f, 6.0f, true, 30, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DynamicsScope scope;
        scope.setSize (150, 110);
        for (int i = 0; i < DynamicsScope::kHistory; ++i)
            scope.push (6.0f, -60.0f, c.range);

        EXPECT_FLOAT_EQ (scope.scaleDb(), c.scaleDb);
        const auto image = zarvo::test::snapshot (scope);
        EXPECT_EQ (isAccent (image.getPixelAt (60, 9)), c.topFilled);

        // Dashes are 3 px every 6 px from x 20: x 21 lies on one, x 24 in a gap.
        const auto onDash = image.getPixelAt (21, c.dashRow), inGap = image.getPixelAt (24, c.dashRow);
        EXPECT_EQ (onDash != inGap, c.dashed);
    }
}

TEST (DynamicsScope, ReadoutHasOneDecimalAndAPlusOnlyAboveAHalfTenth)
{
    const std::pair<float, const char*> cases[] = {
        { 0.04f, "0.0 dB" }, { 0.06f, "+0.1 dB" }, { 5.26f, "+5.3 dB" }, { -3.24f, "-3.2 dB" }, { 0.0f, "0.0 dB" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (DynamicsScope::readoutText (value), text) << value;
}
