// The editor's tooltip window is there only while the pointer is over the editor or one of its
// children, in a real window driven by real pointer moves, and a move from one child to another keeps it.
#include "ui/HoverTooltips.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
// Runs the message loop in rounds of 10 ms until the condition holds, for about a second at most,
// and returns whether it holds at the end. An expectation that something does not happen therefore
// waits the full second.
bool settlesTo (const std::function<bool()>& condition)
{
    for (int i = 0; i < 100 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

// Looks at direct children only, which is where the tooltip window is expected to be added.
int tooltipWindowsIn (const juce::Component& owner)
{
    int count = 0;
    for (auto* child : owner.getChildren())
        count += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    return count;
}

bool movePointerTo (int x, int y)
{
    const auto command = "xdotool mousemove " + std::to_string (x) + " " + std::to_string (y);
    return std::system (command.c_str()) == 0;
}
} // namespace

TEST (HoverTooltips, AWindowOnlyWhileThePointerIsOverTheOwner)
{
    if (juce::String (std::getenv ("DISPLAY")).isEmpty() || std::system ("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs a display and xdotool";

    juce::Component owner, left, right;
    owner.setBounds (0, 0, 400, 300);
    owner.addAndMakeVisible (left);
    owner.addAndMakeVisible (right);
    left.setBounds (0, 0, 200, 300);
    right.setBounds (200, 0, 200, 300);
    // Moved away before the tooltips are made, so that the test starts with the pointer outside
    // wherever an earlier run left it.
    ASSERT_TRUE (movePointerTo (900, 700));
    kelto::ui::HoverTooltips tooltips (owner, 600);
    owner.addToDesktop (0);
    owner.setVisible (true);
    // Read once the window is on the desktop, since the pointer moves below need screen
    // coordinates. From here, x + 100 falls in the left child and x + 300 in the right one.
    const auto origin = owner.getScreenPosition();

    EXPECT_FALSE (settlesTo ([&] { return tooltips.isActive(); })) << "a window with the pointer elsewhere";
    EXPECT_EQ (tooltipWindowsIn (owner), 0);

    ASSERT_TRUE (movePointerTo (origin.x + 100, origin.y + 150));
    EXPECT_TRUE (settlesTo ([&] { return tooltips.isActive(); })) << "no window with the pointer over a child";
    EXPECT_EQ (tooltipWindowsIn (owner), 1);

    ASSERT_TRUE (movePointerTo (origin.x + 300, origin.y + 150));
    // Waits until JUCE has seen the pointer arrive; checking sooner would prove nothing about the
    // move.
    settlesTo ([&] { return right.isMouseOver(); });
    EXPECT_TRUE (tooltips.isActive()) << "the window went on a move between children";

    ASSERT_TRUE (movePointerTo (origin.x + 900, origin.y + 700));
    EXPECT_TRUE (settlesTo ([&] { return !tooltips.isActive(); })) << "the window stayed after the pointer left";
    EXPECT_EQ (tooltipWindowsIn (owner), 0);

    owner.removeFromDesktop();
}
