#pragma once

#include "OutputFile.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace zarvo::cli
{
/** Writes the image as PNG by the output rules (a failed write never leaves half a picture);
    false with one line in error otherwise. */
bool writePng (const juce::Image& image, const OutputFile& file, std::string& error);
} // namespace zarvo::cli
