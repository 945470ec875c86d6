// Prints where the editor's parts are at scale 1, as shell assignments, so that the real-window
// test clicks on points taken from the layout itself rather than on guessed coordinates: the
// editor's size without and with the session dock, the graph's free area below the band panel,
// the middle of each track lane of a dock showing two tracks, the MAKE ROOM button and the Make
// Room page's source chooser. Rectangles are x y w h, points x y, in the editor's own coordinates.
#include "../link/TestRegion.h"

#include "plugin/KeltoProcessor.h"
#include "ui/BandPanel.h"
#include "ui/CurveDisplay.h"
#include "ui/DockLayout.h"
#include "ui/HeaderBar.h"
#include "ui/KeltoEditor.h"
#include "ui/LinkDock.h"

#include <cstdio>

namespace
{
template <typename Part>
Part* findPart (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* part = dynamic_cast<Part*> (child))
            return part;
    return nullptr;
}

void print (const char* name, juce::Rectangle<int> r)
{
    std::printf ("%s=\"%d %d %d %d\"\n", name, r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

void printCentre (const char* name, kelto::ui::KeltoEditor& editor, juce::Component& part)
{
    const auto centre = editor.getLocalArea (&part, part.getLocalBounds()).getCentre();
    std::printf ("%s=\"%d %d\"\n", name, centre.x, centre.y);
}

template <typename Condition>
void waitFor (Condition condition)
{
    for (int waited = 0; waited < 3000 && ! condition(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** Opens the source chooser's list on the screen and prints where its entry for the other track is,
    from the chooser's centre, with the entry's text. The list is placed as it would be in a window
    at the screen's top left, where the real-window test puts its first window. */
bool printSourceItem (kelto::ui::KeltoEditor& editor, kelto::ui::BandPanel& panel)
{
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    // A menu closes at once in an application that has no focused window.
    // Asked again until the window is mapped and takes the focus.
    waitFor ([&editor] {
        editor.toFront (true);
        return juce::Process::isForegroundProcess();
    });
    panel.updateSourceChooser();

    auto& chooser = panel.getSourceChooser();
    chooser.showPopup();
    waitFor ([] { return juce::Desktop::getInstance().getNumComponents() > 1; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // the list lays out its entries

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
    {
        auto* menu = juce::Desktop::getInstance().getComponent (i);
        if (menu == &editor)
            continue;

        for (auto* item : menu->getChildren())
        {
            auto* handler = item->getAccessibilityHandler();
            const auto text = handler != nullptr ? handler->getTitle() : juce::String();
            // The one track entry: not the sidechain, not the separator.
            if (text.isEmpty() || text == "SIDECHAIN INPUT")
                continue;

            const auto offset = item->getScreenBounds().getCentre() - chooser.getScreenBounds().getCentre();
            std::printf ("DOCK_SOURCE_ITEM=\"%d %d\"\nDOCK_SOURCE_ITEM_TEXT=\"%s\"\n", offset.x, offset.y,
                         text.toRawUTF8());
            juce::PopupMenu::dismissAllActiveMenus();
            return true;
        }
    }

    std::fprintf (stderr, "window-points: the source chooser's list has no entry for the other track\n");
    return false;
}

void printEditor (kelto::ui::KeltoEditor& editor, const char* prefix)
{
    auto& canvas = editor.getCanvas();
    auto* graph = findPart<kelto::ui::CurveDisplay> (canvas);
    auto* panel = findPart<kelto::ui::BandPanel> (canvas);
    if (graph == nullptr || panel == nullptr)
    {
        std::fprintf (stderr, "window-points: the editor has no graph or band panel\n");
        std::exit (1);
    }

    const auto graphBounds = graph->getBounds();
    const auto free = graphBounds.withTop (panel->getBottom());
    std::printf ("%s_SIZE=\"%d %d\"\n", prefix, editor.getWidth(), editor.getHeight());
    print ((juce::String (prefix) + "_GRAPH").toRawUTF8(), graphBounds);
    print ((juce::String (prefix) + "_GRAPH_FREE").toRawUTF8(), free);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    zarvo::test::TestRegion region;

    kelto::KeltoProcessor own (region.bus()), other (region.bus());
    own.setTrackName ("Own");
    other.setTrackName ("Other");

    {
        kelto::ui::KeltoEditor editor (own);
        printEditor (editor, "PLAIN");
    }

    own.setMixOpen (true);
    kelto::ui::KeltoEditor editor (own);
    printEditor (editor, "DOCK");

    auto* dock = findPart<kelto::ui::LinkDock> (editor.getCanvas());
    if (dock == nullptr || ! dock->isVisible())
    {
        std::fprintf (stderr, "window-points: the dock is not shown\n");
        return 1;
    }

    // Lane 0 is the sum, lane 1 the own track, lane 2 the other one.
    const auto layout = kelto::ui::DockLayout::compute (dock->getWidth(), dock->getHeight(), 3);
    for (int lane = 1; lane <= 2; ++lane)
    {
        const auto centre = layout.laneBounds (lane, 0.0f).getCentre().roundToInt() + dock->getPosition();
        std::printf ("DOCK_LANE_%d=\"%d %d\"\n", lane, centre.x, centre.y);
    }

    auto* header = findPart<kelto::ui::HeaderBar> (editor.getCanvas());
    auto* panel = findPart<kelto::ui::BandPanel> (editor.getCanvas());
    printCentre ("DOCK_MAKE_ROOM", editor, header->getButton (kelto::ui::HeaderBar::Control::makeRoom));
    header->onMakeRoom(); // what a click on the button does: the band panel shows the Make Room page
    auto& chooser = panel->getSourceChooser();
    printCentre ("DOCK_SOURCE_CHOOSER", editor, chooser);
    return printSourceItem (editor, *panel) ? 0 : 1;
}
