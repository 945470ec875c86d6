// Pictures of the whole window as a host shows it, kept as test artefacts under the build folder:
// the design size at scales 1 and 2, with a band selected, on the Make Room page and with the
// session dock open. Each has the design size times its scale, the margin around the parts shows
// the canvas colour, the header shows its wordmark and the captions of its buttons, and each band's
// node is drawn in the band's colour where the graph puts that band.
#include "../link/TestRegion.h"
#include "EditorTestSupport.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace kelto;
using kelto::ui::HeaderBar;
using kelto::ui::KeltoEditor;

namespace
{
/** How many pixels of a picture at a scale, inside an area given in the editor's coordinates, pass
    the test. */
int countInArea (const juce::Image& image, juce::Rectangle<float> editorArea, float scale,
                 const std::function<bool (juce::Colour)>& test)
{
    const auto area = (editorArea * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

/** The same inside a circle, with how many pixels the circle holds. */
struct Count
{
    int passed = 0, total = 0;
};

Count countInDisc (const juce::Image& image, juce::Point<float> editorCentre, float radius, float scale,
                   const std::function<bool (juce::Colour)>& test)
{
    const auto centre = editorCentre * scale;
    const auto r = radius * scale;
    Count count;
    for (int y = (int) std::floor (centre.y - r); y <= (int) std::ceil (centre.y + r); ++y)
        for (int x = (int) std::floor (centre.x - r); x <= (int) std::ceil (centre.x + r); ++x)
            if (centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) <= r)
            {
                ++count.total;
                count.passed += test (image.getPixelAt (x, y)) ? 1 : 0;
            }
    return count;
}

bool isNear (juce::Colour c, juce::Colour wanted, int tolerance)
{
    return std::abs (c.getRed() - wanted.getRed()) <= tolerance
           && std::abs (c.getGreen() - wanted.getGreen()) <= tolerance
           && std::abs (c.getBlue() - wanted.getBlue()) <= tolerance;
}

// Captions are white at the dim text alpha or more on the near-black canvas: nothing else in the
// header row comes near that.
bool isLightText (juce::Colour c)
{
    return c.getRed() > 100 && c.getGreen() > 100 && c.getBlue() > 100;
}

// The wordmark is the full text white, brighter than any caption.
bool isBrightText (juce::Colour c)
{
    return c.getRed() > 180 && c.getGreen() > 180 && c.getBlue() > 180;
}
} // namespace

TEST (EditorScreenshot, TheWindowAtItsDesignSizeAndScales)
{
    const struct
    {
        const char* file;
        float scale;
        int selected;
        bool dock;
    } cases[] = {
        { "editor-scale-1.png", 1.0f, -1, false },
        { "editor-scale-2.png", 2.0f, -1, false },
        { "editor-band-selected.png", 1.0f, 0, false },
        { "editor-make-room.png", 1.0f, -2, false },
        { "editor-dock.png", 1.0f, -1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        zarvo::test::TestRegion region;
        KeltoProcessor processor (region.bus());
        const int bell = processor.addBand (0, 1000.0, 4.0, 1.0);
        const int lowCut = processor.addBand (3, 40.0, 0.0, 0.7071);
        processor.setSelectedBand (c.selected);
        processor.setMixOpen (c.dock);

        KeltoEditor editor (processor);
        const auto image = zarvo::test::snapshot (editor, c.scale);
        zarvo::test::keepPicture (image, c.file);

        const auto width = c.dock ? 1856 : 1296;
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) width * c.scale));
        EXPECT_EQ (image.getHeight(), juce::roundToInt (760.0f * c.scale));
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 3, 3).getARGB(), ui::Palette::canvas.getARGB())
            << "the margin shows the canvas";

        // Text covers an area, so the pixels it lights grow with the square of the scale.
        const auto pixels = [&c] (int atScaleOne) {
            return juce::roundToInt ((float) atScaleOne * c.scale * c.scale);
        };

        // The wordmark starts a few pixels into the header; its first letters lie well inside 60 px.
        auto& header = editor.getHeader();
        const auto wordmark =
            editor.getLocalArea (&header, juce::Rectangle<int> (4, 0, 60, header.getHeight()));
        EXPECT_GT (countInArea (image, wordmark.toFloat(), c.scale, isBrightText), pixels (100))
            << "the wordmark";

        for (const auto control : { HeaderBar::Control::save, HeaderBar::Control::bypass })
        {
            auto& button = header.getButton (control);
            const auto area = editor.getLocalArea (&button, button.getLocalBounds());
            EXPECT_GT (countInArea (image, area.toFloat(), c.scale, isLightText), pixels (25))
                << button.getButtonText() << " caption at " << area.toString();
        }

        // Most of a node's disc is its band's colour: the number in its middle and the rim are the rest.
        auto& graph = editor.getGraph();
        for (const int band : { bell, lowCut })
        {
            const auto node = editor.getLocalPoint (&graph, graph.nodePosition (band));
            const auto colour = ui::Palette::bandColour (band);
            const auto disc = countInDisc (image, node, 5.0f, c.scale,
                                           [colour] (juce::Colour p) { return isNear (p, colour, 48); });
            EXPECT_GT (disc.passed * 2, disc.total)
                << "node of band " << band << " at " << node.toString() << ": " << disc.passed << " of "
                << disc.total << " pixels in its colour";
        }
    }
}
