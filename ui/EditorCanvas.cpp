/*
 * Paints a plain opaque background.
 */
#include "EditorCanvas.h"

#include "widgets/Palette.h"

namespace kelto::ui
{
EditorCanvas::EditorCanvas()
{
    // Holds only because paint fills every pixel.
    setOpaque (true);
}

void EditorCanvas::paint (juce::Graphics& g)
{
    g.fillAll (Palette::canvas);
}
} // namespace kelto::ui
