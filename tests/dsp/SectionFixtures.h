// Runtime sections and stereo frames for the kernel tests: a row of bells with states already moving,
// some of them ramping, and interleaved noise.
#pragma once

#include "dsp/FilterDesign.h"
#include "dsp/SectionRuntime.h"

#include <random>
#include <string>
#include <vector>

namespace kelto::dsp::test
{
/** One section per letter: 's' one that does not ramp, 'r' one ramping in both lanes, 'l' one whose
    lanes ramp for different lengths. */
inline std::vector<SectionRuntime> sectionsFor (const std::string& pattern, double sampleRate = 48000.0)
{
    const auto target = designBandFilter ({ FilterType::bell, 3000.0, 2.0, 1.5, 3 }, sampleRate).sections[0];
    std::vector<SectionRuntime> sections (pattern.size());
    for (size_t k = 0; k < pattern.size(); ++k)
        for (int lane = 0; lane < 2; ++lane)
        {
            const double n = static_cast<double> (k);
            const auto design = designBandFilter ({ FilterType::bell, 120.0 * (n + 1) * (1.0 + 0.07 * lane),
                                                    k % 2 == 0 ? 6.0 : -5.0, 0.7 + 0.25 * n, 3 },
                                                  sampleRate);
            sections[k].setCoefficients (lane, design.sections[0]);
            sections[k].z1[lane] = 0.03 * (n + 1) * (lane == 0 ? 1.0 : -1.0);
            sections[k].z2[lane] = -0.004 * (n + 1);
            if (pattern[k] == 'r')
                sections[k].rampTo (lane, target, 20);
            else if (pattern[k] == 'l')
                sections[k].rampTo (lane, target, lane == 0 ? 9 : 25);
        }
    return sections;
}

/** Interleaved stereo noise in [-1, 1). */
inline std::vector<double> framesOf (int numFrames, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    std::vector<double> frames (static_cast<size_t> (2 * numFrames));
    for (auto& x : frames)
        x = sample (random);
    return frames;
}
} // namespace kelto::dsp::test
