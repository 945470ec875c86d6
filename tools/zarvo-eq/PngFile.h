#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace zarvo::cli
{
/** Writes a picture as PNG through a temporary file beside it, so that a failed write leaves no
    partial picture; false with error naming the file otherwise. */
bool writePngFile (const juce::Image& image, const juce::File& file, std::string& error);
} // namespace zarvo::cli
