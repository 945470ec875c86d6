// Pictures of the whole window as a host shows it, kept as test artefacts under the build folder:
// the design size at scales 1 and 2, with a band selected, and with the session dock open. Each
// has the design size times its scale, and the margin around the parts shows the canvas colour.
#include "../link/TestRegion.h"
#include "EditorTestSupport.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using namespace kelto;
using kelto::ui::KeltoEditor;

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
        processor.addBand (0, 1000.0, 4.0, 1.0);
        processor.addBand (3, 40.0, 0.0, 0.7071);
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
    }
}
