#pragma once

#include "OutputFile.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace zarvo::cli
{
/** Writes a picture as PNG through the output rules of OutputFile (a failed write leaves no
    partial picture); false with one line otherwise. */
bool writePngFile (const juce::Image& image, const OutputFile& file, std::string& error);
} // namespace zarvo::cli
