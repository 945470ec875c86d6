// The editor opens at a usable size and renders to an image without being put on a screen.
#include "plugin/KeltoProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

TEST (Editor, RendersToPng)
{
    kelto::KeltoProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_GT (editor->getWidth(), 100);
    ASSERT_GT (editor->getHeight(), 100);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_TRUE (image.isValid());

    // Something was drawn: not every pixel has the same colour.
    const auto first = image.getPixelAt (0, 0);
    bool varied = false;
    for (int y = 0; y < image.getHeight() && !varied; y += 7)
        for (int x = 0; x < image.getWidth() && !varied; x += 7)
            varied = image.getPixelAt (x, y) != first;
    EXPECT_TRUE (varied);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-snapshot.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    editor.reset();
}
