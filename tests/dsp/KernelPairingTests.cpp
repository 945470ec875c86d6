// The vector kernel set runs sections two at a time (unramped ones as a wavefront, detectors of two bands
// side by side) and host samples four frames at a time; its output, peaks and section states must be those
// of the plain set bit for bit, down to one-frame blocks and odd numbers of sections.
#include "DspTestSupport.h"
#include "SectionFixtures.h"
#include "dsp/ChunkKernels.h"
#include "dsp/HostFrameKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kelto::dsp
{
namespace
{
using test::framesOf;
using test::sectionsFor;

// Compares raw bytes rather than values: 0.0 and -0.0 count as different, and a NaN equals one
// with the same bits. The sizeof calls cover the whole state only while these members stay arrays.
bool sameBits (const SectionRuntime& a, const SectionRuntime& b)
{
    return std::memcmp (a.current, b.current, sizeof (a.current)) == 0 &&
           std::memcmp (a.target, b.target, sizeof (a.target)) == 0 &&
           std::memcmp (a.increment, b.increment, sizeof (a.increment)) == 0 &&
           std::memcmp (a.z1, b.z1, sizeof (a.z1)) == 0 && std::memcmp (a.z2, b.z2, sizeof (a.z2)) == 0 &&
           a.rampCounter[0] == b.rampCounter[0] && a.rampCounter[1] == b.rampCounter[1];
}

TEST (KernelPairing, VectorSetMatchesThePlainOneBitForBit)
{
    // Must come before the dereference below, as the set can be null.
    if (vectorChunkKernels() == nullptr)
        GTEST_SKIP() << "this processor has no 256-bit registers";
    const auto& best = *vectorChunkKernels();
    const auto& plain = baselineChunkKernels();
    // One character makes one section, so lengths 3, 5 and 1 leave a section without a partner. 32
    // frames is the most the buffers below can hold.
    for (const std::string pattern : { "ss", "sss", "ssssssss", "srs", "ssrss", "s" })
        for (const int numFrames : { 1, 2, 3, 17, 32 })
        {
            SCOPED_TRACE (pattern + " over " + std::to_string (numFrames));
            // Each set gets its own sections, because running a kernel changes their state and a
            // shared copy would be advanced twice.
            auto bestSections = sectionsFor (pattern);
            auto plainSections = sectionsFor (pattern);
            std::vector<SectionRuntime*> bestPointers, plainPointers;
            for (size_t k = 0; k < pattern.size(); ++k)
            {
                bestPointers.push_back (&bestSections[k]);
                plainPointers.push_back (&plainSections[k]);
            }
            // Two doubles per frame, left and right interleaved: 32 frames fill all 64.
            alignas (16) double bestFrames[64];
            alignas (16) double plainFrames[64];
            const auto input = framesOf (numFrames, 3);
            std::copy (input.begin(), input.end(), bestFrames);
            std::copy (input.begin(), input.end(), plainFrames);

            best.applyStereo (bestPointers.data(), static_cast<int> (pattern.size()), bestFrames, numFrames);
            plain.applyStereo (plainPointers.data(), static_cast<int> (pattern.size()), plainFrames, numFrames);
            // Compares only the part that was filled, for 17 frames 34 doubles; the rest of each
            // array is uninitialised.
            ASSERT_EQ (std::memcmp (bestFrames, plainFrames, sizeof (double) * 2 * static_cast<size_t> (numFrames)), 0);
            for (size_t k = 0; k < pattern.size(); ++k)
                ASSERT_TRUE (sameBits (bestSections[k], plainSections[k])) << "section " << k;
        }
}

// Within each set, two detectors at once compute what each computes alone.
TEST (KernelPairing, TwoDetectorsAtOnceGiveEachItsOwnPeakAndState)
{
    // The baseline is always present, so this test has something to check even where the other two
    // are null.
    for (const auto* kernels : { &baselineChunkKernels(), vectorChunkKernels(), fusedChunkKernels() })
        for (const int numFrames : { 1, 5, 32 })
        {
            if (kernels == nullptr)
                continue;
            SCOPED_TRACE (std::string (kernels->name) + " over " + std::to_string (numFrames));
            auto together = sectionsFor ("ss");
            auto alone = sectionsFor ("ss");
            alignas (16) double frames[64];
            const auto input = framesOf (numFrames, 3);
            std::copy (input.begin(), input.end(), frames);

            double peaks[2];
            kernels->stereoPeakThroughPair (together[0], together[1], frames, numFrames, peaks);
            // Both sides come from the same set, so a set may round differently from the baseline
            // and still pass. These calls also advance the lone sections, which the state checks
            // below depend on.
            EXPECT_EQ (peaks[0], kernels->stereoPeakThrough (alone[0], frames, numFrames));
            EXPECT_EQ (peaks[1], kernels->stereoPeakThrough (alone[1], frames, numFrames));
            EXPECT_TRUE (sameBits (together[0], alone[0]));
            EXPECT_TRUE (sameBits (together[1], alone[1]));
            // All three calls read this one buffer, so a write by the first would have given the
            // lone detectors different input.
            EXPECT_TRUE (std::equal (input.begin(), input.end(), frames)) << "the frames are only read";
        }
}

TEST (KernelPairing, HostSamplesFourFramesAtATimeMatchThePlainSet)
{
    const auto& best = bestHostFrameKernels();
    const auto& plain = baselineHostFrameKernels();
    // The fixed seed repeats the same samples on every run, while each case draws fresh ones. The
    // range goes past full scale, so a clamp in only one set would show.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);
    // Covers less than one group of four, exact groups, and remainders: 31 is seven groups and
    // three frames over.
    for (const int numFrames : { 1, 3, 4, 5, 31, 32 })
        for (const bool stereo : { true, false })
        {
            SCOPED_TRACE (numFrames);
            std::vector<float> left (32), right (32);
            for (int i = 0; i < 32; ++i)
                left[static_cast<size_t> (i)] = sample (random), right[static_cast<size_t> (i)] = sample (random);

            alignas (16) double wetA[64], dryA[64], wetB[64], dryB[64];
            // A null right channel means mono. Both slots of every frame are still compared below,
            // so mono loading has to fill the second one too.
            best.loadFrames (left.data(), stereo ? right.data() : nullptr, wetA, dryA, numFrames);
            plain.loadFrames (left.data(), stereo ? right.data() : nullptr, wetB, dryB, numFrames);
            ASSERT_EQ (std::memcmp (wetA, wetB, sizeof (double) * 2 * static_cast<size_t> (numFrames)), 0);
            ASSERT_EQ (std::memcmp (dryA, dryB, sizeof (double) * 2 * static_cast<size_t> (numFrames)), 0);

            // Only wetA is scaled, and both stores read wetA and dryA, so a difference further
            // down comes from storeFrames and not from loading.
            for (int i = 0; i < 2 * numFrames; ++i)
                wetA[i] *= -0.75;
            // The filler 9 lies outside the input range. All 32 elements are compared, so with 5
            // frames a write to element 5 or later by one set alone is caught.
            std::vector<float> outLeftA (32, 9.0f), outRightA (32, 9.0f), outLeftB (32, 9.0f), outRightB (32, 9.0f);
            alignas (16) double outMaxA[2], inMaxA[2], outMaxB[2], inMaxB[2];
            best.storeFrames (wetA, dryA, 0.6, outLeftA.data(), stereo ? outRightA.data() : nullptr, numFrames, outMaxA, inMaxA);
            plain.storeFrames (wetA, dryA, 0.6, outLeftB.data(), stereo ? outRightB.data() : nullptr, numFrames, outMaxB, inMaxB);
            EXPECT_EQ (outLeftA, outLeftB);
            EXPECT_EQ (outRightA, outRightB);
            // Covers both entries, so storeFrames must set the second maximum in mono as well.
            EXPECT_EQ (std::memcmp (outMaxA, outMaxB, sizeof (outMaxA)), 0);
            EXPECT_EQ (std::memcmp (inMaxA, inMaxB, sizeof (inMaxA)), 0);
        }
}
} // namespace
} // namespace kelto::dsp
