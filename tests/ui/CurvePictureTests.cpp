// Pictures of the graph in the states a still window never shows, kept under the build folder's
// screenshots/ for a look: a hovered node with its readout, the pointer readout with the note, solo
// mode with a held band, and another track's EQ opened with the other tracks' tags and its Make
// Room cut on the Make Room page. Each checks the pixels that prove the state was drawn; the
// pointer readout's text and line are also gone once the pointer has left the graph.
#include "CurveTestSupport.h"

#include "link/LinkMember.h"
#include "platform/LinkClock.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using namespace kelto;
using zarvo::test::GraphFixture;

namespace
{
void addDemoBands (GraphFixture& f)
{
    f.addBand (0, 900.0, 6.0, 1.2);
    f.addBand (3, 45.0, 0.0, 0.7071);
    f.addBand (2, 7000.0, -4.0, 0.7);
    zarvo::test::setPlainValue (*f.processor, "b2_on", 0.0f);
    f.tick();
}

juce::Colour pixel (const juce::Image& image, juce::Point<float> p, float scale)
{
    return image.getPixelAt (juce::roundToInt (p.x * scale), juce::roundToInt (p.y * scale));
}
} // namespace

TEST (CurvePictures, HoveredNodeAndPointerReadouts)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        GraphFixture f;
        addDemoBands (f);
        auto& graph = f.graph();
        graph.setRenderScale (scale);
        zarvo::test::setPlainValue (*f.processor, "show_notes", 1.0f);

        const auto node = graph.nodePosition (0);
        graph.mouseMove (zarvo::test::mouseEvent (graph, node + juce::Point<float> (3.0f, 2.0f)));
        ASSERT_EQ (graph.getHoveredBand(), 0);
        const auto hovered = zarvo::test::snapshot (graph, scale);
        zarvo::test::keepPicture (hovered, "graph-hover-scale-" + juce::String ((int) scale) + ".png");
        // The readout box sits up and to the right of the node, filled 0xe0141418.
        const auto inBox = pixel (hovered, node + juce::Point<float> (16.0f, -24.0f), scale);
        EXPECT_LT (inBox.getBrightness(), 0.15f);

        const juce::Point<float> pointer (graph.frequencyToX (440.0), graph.gainToY (-1.0));
        graph.mouseMove (zarvo::test::mouseEvent (graph, pointer));
        ASSERT_EQ (graph.getHoveredBand(), -1);
        const auto pointing = zarvo::test::snapshot (graph, scale);
        zarvo::test::keepPicture (pointing, "graph-pointer-scale-" + juce::String ((int) scale) + ".png");

        graph.mouseExit (zarvo::test::mouseEvent (graph, { -20.0f, -20.0f }));
        const auto away = zarvo::test::snapshot (graph, scale);

        // The pointer readout is an 18 px box centred under the pointer, 36 px above the plot's
        // bottom; its text, a frequency and a note, is far wider than the middle 60 px looked at,
        // and its glyphs keep off the box's top and bottom 3 px.
        const auto& g = graph.getGeometry();
        const auto boxTop = g.y0 + g.height - g.bottomInset - 36.0f;
        const auto textRows = juce::Rectangle<float> (pointer.x - 30.0f, boxTop + 3.0f, 60.0f, 12.0f);
        const auto lightPixels = [scale, textRows] (const juce::Image& image) {
            const auto area = (textRows * scale).getSmallestIntegerContainer();
            int count = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    count += c.getRed() > 100 && c.getGreen() > 100 && c.getBlue() > 100 ? 1 : 0;
                }
            return count;
        };
        EXPECT_GT (lightPixels (pointing), juce::roundToInt (40.0f * scale * scale)) << "the readout's text";
        EXPECT_EQ (lightPixels (away), 0) << "no readout once the pointer has left";

        // A faint line runs down the plot through the pointer's column: on the lower half of the
        // plot, above the readout, nearly every row of that column is lighter than without it.
        const auto column = (int) ((float) (int) pointer.x * scale);
        int rows = 0, lighter = 0;
        for (int y = juce::roundToInt ((g.y0 + g.height * 0.5f) * scale);
             y < juce::roundToInt ((textRows.getY() - 8.0f) * scale); ++y)
        {
            const auto withLine = pointing.getPixelAt (column, y).getBrightness();
            const auto without = away.getPixelAt (column, y).getBrightness();
            ++rows;
            lighter += withLine > without + 0.1f ? 1 : 0;
        }
        EXPECT_GT (lighter * 10, rows * 9) << lighter << " of " << rows << " rows under the pointer";
    }
}

TEST (CurvePictures, SoloModeWithAHeldBand)
{
    GraphFixture f;
    addDemoBands (f);
    auto& graph = f.graph();
    graph.getSoloModeButton().setToggleState (true, juce::dontSendNotification);
    const auto node = graph.nodePosition (0);
    zarvo::test::press (graph, node);

    const auto image = zarvo::test::snapshot (graph);
    zarvo::test::keepPicture (image, "graph-solo-mode.png");
    zarvo::test::release (graph, node);

    // The banner's last letter ends at the right of its box, in the accent colour.
    const auto& g = graph.getGeometry();
    bool accentFound = false;
    for (int x = (int) (g.x0 + g.width - 60.0f); x < (int) (g.x0 + g.width - 50.0f); ++x)
        for (int y = (int) (g.y0 + g.height - 30.0f); y < (int) (g.y0 + g.height - 16.0f); ++y)
            accentFound = accentFound || image.getPixelAt (x, y).getRed() > 150;
    EXPECT_TRUE (accentFound) << "SOLO MODE banner";
}

TEST (CurvePictures, AnotherTracksEqWithTagsAndItsMakeRoomCut)
{
    GraphFixture f;
    addDemoBands (f);

    // Two other tracks; the first gets opened, with Make Room on and cutting around 300 Hz.
    link::LinkMember vocal, keys;
    ASSERT_TRUE (vocal.open (f.region.bus()) && keys.open (f.region.bus()));
    vocal.publishTrackName ("Vocal", false);
    vocal.publishColour (0xff2bb5b5);
    keys.publishTrackName ("Keys", false);
    keys.publishColour (0xffd4a520);

    std::vector<float> values;
    for (auto* parameter : f.processor->getParameters())
        values.push_back (parameter->getValue());
    const auto& tree = f.processor->getParameterTree();
    values[(size_t) tree.getParameter ("mr_on")->getParameterIndex()] = 1.0f;
    vocal.publishParameters ((int) values.size(), f.processor->getLayoutHash(), values.data());

    link::StatusBlock status {};
    status.engineSampleRate = 48000.0f;
    status.hostSampleRate = 48000.0f;
    status.sourceSlot = -1;
    for (int k = 0; k < link::kCutProfilePoints; ++k)
    {
        const double hz = 30.0 * std::pow (2000.0 / 3.0, k / 63.0);
        status.cutProfile[k] = (float) (-6.0 * std::exp (-std::pow (std::log2 (hz / 300.0), 2.0)));
    }
    vocal.publishStatus (status);

    auto& graph = f.graph();
    graph.setRenderScale (2.0f);
    vocal.heartbeat(); // the view mixes only a live track, and getting here may have taken seconds
    f.view().setTarget (vocal.getSlot());
    ASSERT_TRUE (f.view().isRemote());
    f.view().timerCallback();
    f.view().setSelectedBand (-2);
    f.tick();

    const auto image = zarvo::test::snapshot (graph, 2.0f);
    zarvo::test::keepPicture (image, "graph-remote-make-room.png");

    const auto frame = image.getPixelAt (graph.getWidth(), 1); // on the 1.4 px frame in the track colour
    EXPECT_GT (frame.getGreen(), frame.getRed() + 20);
    EXPECT_LT (graph.getCutPerPoint()[(size_t) (graph.frequencyToX (300.0) - 1.0f)], -5.0f);
}
