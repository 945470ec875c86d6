// Checks that every set of host-frame kernels converts host samples in and out exactly, scales a chunk in
// place as loading, scaling and storing it would, and taps the mono signal as gain · (l + r) / 2.
#include "dsp/HostFrameKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kelto::dsp
{
namespace
{
/** 32 frames of two host channels, the right one never quite silent. */
struct HostSamples
{
    std::vector<float> left, right;
};

HostSamples hostSamples()
{
    HostSamples samples { std::vector<float> (32), std::vector<float> (32) };
    for (int i = 0; i < 32; ++i)
    {
        samples.left[static_cast<std::size_t> (i)] = 0.9f * std::sin (0.4f * i);
        samples.right[static_cast<std::size_t> (i)] = -0.6f * std::cos (0.9f * i) + 1e-20f;
    }
    return samples;
}

// The parameter points to a kernel set, and each test below runs once for every set in the list at
// the end. The sets are held by address, so they must outlive the tests.
class HostFrameKernelSet : public ::testing::TestWithParam<const HostFrameKernels*>
{
};

TEST_P (HostFrameKernelSet, HostSamplesGoInAndOutExactly)
{
    const HostFrameKernels& kernels = *GetParam();
    // 32 frames fill the buffers. Seven is odd, so kernels that take several frames at a time are
    // left with a remainder to handle.
    for (const int numFrames : {32, 7})
    {
        SCOPED_TRACE (numFrames);
        const auto [left, right] = hostSamples();
        // Interleaved: frame i has its left value at 2 * i and its right value at 2 * i + 1, so 64
        // doubles hold 32 frames.
        alignas (16) double wet[64]{};
        alignas (16) double dry[64]{};

        kernels.loadFrames (left.data(), nullptr, wet, dry, numFrames);
        for (int i = 0; i < numFrames; ++i)
            ASSERT_TRUE (wet[2 * i] == left[static_cast<std::size_t> (i)] && wet[2 * i + 1] == 0.0 &&
                         dry[2 * i + 1] == 0.0);

        kernels.loadFrames (left.data(), right.data(), wet, dry, numFrames);
        for (int i = 0; i < numFrames; ++i)
        {
            // Every float can be represented as a double, so loading must not change a value.
            ASSERT_EQ (wet[2 * i], static_cast<double> (left[static_cast<std::size_t> (i)]));
            ASSERT_EQ (wet[2 * i + 1], static_cast<double> (right[static_cast<std::size_t> (i)]));
            ASSERT_EQ (dry[2 * i], wet[2 * i]);
            ASSERT_EQ (dry[2 * i + 1], wet[2 * i + 1]);
        }

        // Gives wet other values than dry, with a larger amplitude, so that output and input peaks
        // taken from the wrong buffer would show.
        for (int i = 0; i < 2 * numFrames; ++i)
            wet[i] = 1.5 * std::sin (0.77 * i);
        // Negative, as with inverted polarity, so the peaks only come out right if magnitudes are
        // taken.
        const double gain = -0.7;
        // The outputs stay below 1.5 * 0.7 = 1.05 in magnitude, so a 9.0 that is still there marks
        // a sample that was not written.
        std::vector<float> outLeft (32, 9.0f), outRight (32, 9.0f);
        // Left without initial values: storeFrames has to set the peaks itself and not add to what
        // it finds.
        alignas (16) double outMax[2];
        alignas (16) double inMax[2];
        kernels.storeFrames (wet, dry, gain, outLeft.data(), outRight.data(), numFrames, outMax, inMax);

        double expectedOut[2] = {0.0, 0.0};
        double expectedIn[2] = {0.0, 0.0};
        for (int i = 0; i < numFrames; ++i)
        {
            // The product is formed in double and rounded to float once. Rounding the gain to
            // float first could change the last bit.
            ASSERT_EQ (outLeft[static_cast<std::size_t> (i)], static_cast<float> (wet[2 * i] * gain));
            ASSERT_EQ (outRight[static_cast<std::size_t> (i)], static_cast<float> (wet[2 * i + 1] * gain));
            for (int c = 0; c < 2; ++c)
            {
                // The output peak is taken after the gain but before rounding to float, the input
                // peak from dry without any gain.
                expectedOut[c] = std::max (expectedOut[c], std::abs (wet[2 * i + c] * gain));
                expectedIn[c] = std::max (expectedIn[c], std::abs (dry[2 * i + c]));
            }
        }
        if (numFrames < 32)
        {
            EXPECT_EQ (outLeft[static_cast<std::size_t> (numFrames)], 9.0f) << "nothing beyond the block";
        }
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (outMax[c], expectedOut[c]);
            EXPECT_EQ (inMax[c], expectedIn[c]);
        }

        // A mono host gets its one channel.
        std::vector<float> mono (32, 9.0f);
        kernels.storeFrames (wet, dry, gain, mono.data(), nullptr, numFrames, outMax, inMax);
        EXPECT_EQ (mono[0], outLeft[0]);
    }
}

TEST_P (HostFrameKernelSet, ScalingInPlaceIsLoadingScalingAndStoring)
{
    const HostFrameKernels& kernels = *GetParam();
    for (const int numFrames : {32, 13})
        for (const double gain : {-0.7, 1.0, 1.9})
        {
            SCOPED_TRACE (::testing::Message() << numFrames << " frames, gain " << gain);
            const auto [left, right] = hostSamples();
            alignas (16) double wet[64]{};
            alignas (16) double dry[64]{};
            kernels.loadFrames (left.data(), right.data(), wet, dry, numFrames);
            std::vector<float> storedLeft (32, 9.0f), storedRight (32, 9.0f);
            alignas (16) double outMax[2];
            alignas (16) double inMax[2];
            kernels.storeFrames (wet, dry, gain, storedLeft.data(), storedRight.data(), numFrames, outMax, inMax);

            // Copies, since the originals are needed below for the samples past the block, which
            // must stay as they were.
            auto scaledLeft = left, scaledRight = right;
            alignas (16) double scaledInMax[2];
            kernels.scaleInPlace (scaledLeft.data(), scaledRight.data(), gain, numFrames, scaledInMax);
            for (int i = 0; i < 32; ++i)
            {
                const auto at = static_cast<std::size_t> (i);
                ASSERT_EQ (scaledLeft[at], i < numFrames ? storedLeft[at] : left[at]) << i;
                ASSERT_EQ (scaledRight[at], i < numFrames ? storedRight[at] : right[at]) << i;
            }
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (scaledInMax[c], inMax[c]);
                // scaleInPlace reports input peaks only, so the output peak is derived from them.
                // This is exact: rounding keeps the order of products, so the largest input also
                // gives the largest output.
                EXPECT_EQ (scaledInMax[c] * std::abs (gain), outMax[c]);
            }

            // The call before left a peak above zero in the second place, so the 0.0 has to be
            // written and not just left alone.
            kernels.scaleInPlace (scaledLeft.data(), nullptr, gain, numFrames, scaledInMax);
            EXPECT_EQ (scaledInMax[1], 0.0) << "a mono host has no second channel";
        }
}

TEST_P (HostFrameKernelSet, TapsTheMonoSignalOfFramesAndOfHostSamples)
{
    const HostFrameKernels& kernels = *GetParam();
    for (const int numFrames : {32, 11})
    {
        SCOPED_TRACE (numFrames);
        std::vector<float> left (32), right (32);
        for (int i = 0; i < 32; ++i)
        {
            // At i = 0 the sine is zero and leaves 1e-30 alone, a tiny value that the mono taps
            // have to carry through as 1.37e-30.
            left[static_cast<std::size_t> (i)] = 0.8f * std::sin (0.3f * i) + 1e-30f;
            right[static_cast<std::size_t> (i)] = 0.7f * std::cos (1.1f * i);
        }
        alignas (16) double frames[64]{};
        for (int i = 0; i < 32; ++i)
        {
            // The same samples as in the host arrays, widened exactly, so tapFrames and tapHost
            // can be held to one expected value.
            frames[2 * i] = left[static_cast<std::size_t> (i)];
            frames[2 * i + 1] = right[static_cast<std::size_t> (i)];
        }

        const double gain = 1.37;
        std::vector<float> stereoTap (32, 9.0f), monoTap (32, 9.0f), hostStereoTap (32, 9.0f), hostMonoTap (32, 9.0f);
        kernels.tapFrames (frames, true, gain, stereoTap.data(), numFrames);
        // The frames still hold the right channel in their second values, and with false these
        // must not get into the tap.
        kernels.tapFrames (frames, false, gain, monoTap.data(), numFrames);
        kernels.tapHost (left.data(), right.data(), gain, hostStereoTap.data(), numFrames);
        kernels.tapHost (left.data(), nullptr, gain, hostMonoTap.data(), numFrames);
        for (int i = 0; i < 32; ++i)
        {
            const auto at = static_cast<std::size_t> (i);
            // Halving a double is exact at these sizes, so the result does not depend on whether
            // the sum, the gain or the product is halved. At i = 0 it is 1.37 * 0.7 / 2, about
            // 0.48.
            const float stereo = i < numFrames ? static_cast<float> (gain * (frames[2 * i] + frames[2 * i + 1]) / 2.0) : 9.0f;
            const float mono = i < numFrames ? static_cast<float> (gain * frames[2 * i]) : 9.0f;
            ASSERT_EQ (stereoTap[at], stereo) << i;
            ASSERT_EQ (hostStereoTap[at], stereo) << i;
            ASSERT_EQ (monoTap[at], mono) << i;
            ASSERT_EQ (hostMonoTap[at], mono) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllHostFrameKernelSets, HostFrameKernelSet,
                          ::testing::Values (&baselineHostFrameKernels(), &bestHostFrameKernels()),
                          [] (const ::testing::TestParamInfo<const HostFrameKernels*>& param) {
                              // The prefix keeps the test names unique when the best set is the
                              // baseline set itself, as GoogleTest does not accept duplicates. The
                              // set's own name may hold only letters, digits and underscores.
                              return std::string (param.index == 0 ? "Baseline_" : "Best_") +
                                     param.param->name;
                          });
} // namespace
} // namespace kelto::dsp
