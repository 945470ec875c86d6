#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace zarvo::cli
{
/** Writes the image as PNG through a temporary file beside the target, so that a failed write
    never leaves half a picture; false with one line in error otherwise. */
bool writePng (const juce::Image& image, const juce::File& file, std::string& error);
} // namespace zarvo::cli
