// The shape picker on a band's shape parameter: with three columns the eight shapes take three rows
// (3, 3, 2) and the empty ninth cell neither hovers nor clicks; a click sets the shape, and the
// selection follows the parameter whoever changes it.
#include "EditorTestSupport.h"
#include "ui/widgets/ShapePicker.h"

#include <gtest/gtest.h>

using kelto::ui::ShapePicker;
using zarvo::test::mouseEvent;
using zarvo::test::plainValue;
using zarvo::test::setPlainValue;

TEST (ShapePicker, ThreeColumnsLeaveTheNinthCellEmpty)
{
    auto processor = zarvo::test::makeUnlinkedProcessor();
    ShapePicker picker;
    int changes = 0;
    picker.onChange = [&] { ++changes; };
    picker.columns = 3;
    picker.setSize (90, 90);
    picker.setParameter (processor->getParameterTree().getParameter ("b0_type"));

    EXPECT_EQ (picker.cellBounds (6), juce::Rectangle<float> (0.0f, 60.0f, 30.0f, 30.0f));
    EXPECT_EQ (picker.cellBounds (7), juce::Rectangle<float> (30.0f, 60.0f, 30.0f, 30.0f));

    const juce::Point<float> tilt (45.0f, 75.0f), empty (75.0f, 75.0f);
    picker.mouseMove (mouseEvent (picker, tilt));
    EXPECT_EQ (picker.getHovered(), 7);
    EXPECT_EQ (picker.getTooltip(), "Tilt");
    picker.mouseMove (mouseEvent (picker, empty));
    EXPECT_EQ (picker.getHovered(), -1);
    EXPECT_EQ (picker.getTooltip(), "");

    picker.mouseDown (mouseEvent (picker, tilt));
    EXPECT_EQ (plainValue (*processor, "b0_type"), 7.0f);
    EXPECT_EQ (picker.getSelected(), 7);
    EXPECT_EQ (changes, 1);

    picker.mouseDown (mouseEvent (picker, empty));
    EXPECT_EQ (plainValue (*processor, "b0_type"), 7.0f);
    EXPECT_EQ (changes, 1);

    // A change from elsewhere (the band menu, automation) moves the selection too.
    setPlainValue (*processor, "b0_type", 2.0f);
    zarvo::test::pollAttachments();
    EXPECT_EQ (picker.getSelected(), 2);
    EXPECT_EQ (changes, 2);

    picker.setParameter (nullptr);
    setPlainValue (*processor, "b0_type", 5.0f);
    zarvo::test::pollAttachments();
    EXPECT_EQ (picker.getSelected(), 2) << "unbound, it keeps its selection and hears nothing";
    EXPECT_EQ (changes, 2);
}
