// The fused multiply-add kernels: whatever way they group sections (four as a wavefront, two, one, ramps
// and lanes in between), every section computes each frame the same, bit for bit; against the plain
// formulas of the exact sets they differ by rounding only; and an engine of eight bells on them sounds as
// on the exact set to within -120 dB of full scale over a minute of noise.
#include "DspTestSupport.h"
#include "SectionFixtures.h"
#include "dsp/ChunkKernels.h"
#include "dsp/EqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Drives section kernels on single chunks of interleaved stereo frames, then two whole engines on
// long noise. Two equally built sets of sections get the same input, one set per way of computing,
// and the tests compare the output frames and the state left in the sections. Groupings within the
// fused set must match in their bits, while fused against plain kernels gets a tolerance. Kernels
// change both frames and sections in place, so a comparison needs its own copies of each.
constexpr double kFs = 48000.0;

/** The sections through applyStereo in calls of `perCall` sections each (0: all in one call). */
std::vector<double> run (const ChunkKernels& kernels, std::vector<SectionRuntime>& sections, int perCall,
                         const std::vector<double>& input, int numFrames)
{
    // 64 doubles hold 32 interleaved stereo frames, so numFrames must not exceed 32 and the input
    // must fit as well.
    alignas (16) double frames[64];
    std::copy (input.begin(), input.end(), frames);
    std::vector<SectionRuntime*> pointers;
    for (auto& s : sections)
        pointers.push_back (&s);
    const int count = static_cast<int> (sections.size());
    // With perCall 0 the step is the whole count, giving one call. An empty list makes the step 0,
    // but the loop then ends before its first pass.
    const int step = perCall > 0 ? perCall : count;
    // The calls share one buffer, so the output of one group is the input of the next and the
    // sections stay in series however they are cut up. Seven sections with perCall 1 make seven
    // calls.
    for (int first = 0; first < count; first += step)
        kernels.applyStereo (pointers.data() + first, std::min (step, count - first), frames, numFrames);
    return { frames, frames + 2 * numFrames };
}

// Compares bytes, so 0.0 and -0.0 count as different. Only the length of a is looked at, so b must
// hold at least as many sections.
bool sameStates (const std::vector<SectionRuntime>& a, const std::vector<SectionRuntime>& b)
{
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp (a[k].current, b[k].current, sizeof (a[k].current)) != 0
            || std::memcmp (a[k].z1, b[k].z1, sizeof (a[k].z1)) != 0 || std::memcmp (a[k].z2, b[k].z2, sizeof (a[k].z2)) != 0
            || a[k].rampCounter[0] != b[k].rampCounter[0] || a[k].rampCounter[1] != b[k].rampCounter[1])
            return false;
    return true;
}

class FusedKernels : public ::testing::Test
{
protected:
    // A skip in SetUp keeps the test body from running, which is what lets fused() dereference the
    // pointer without a check of its own.
    void SetUp() override
    {
        if (fusedChunkKernels() == nullptr)
            GTEST_SKIP() << "this processor has no fused multiply-add";
    }

    const ChunkKernels& fused() const { return *fusedChunkKernels(); }
};
} // namespace

TEST_F (FusedKernels, EveryGroupingComputesTheSameBits)
{
    // The lengths leave different remainders after groups of four: seven sections leave three,
    // which need a pair and a single. The r and l patterns break up the runs of s. The frame
    // counts include 1 and 3, shorter than a group of four sections.
    for (const std::string pattern : { "ssss", "ssssssss", "sssssss", "ssrssss", "sslsss", "sss", "s" })
        for (const int numFrames : { 1, 3, 4, 5, 17, 32 })
        {
            SCOPED_TRACE (pattern + " over " + std::to_string (numFrames));
            const auto input = framesOf (numFrames, 7);
            // Built twice from the same pattern, because a run advances the delay states and ramp
            // counters. Both sets have to start out equal for the comparison to mean anything.
            auto grouped = sectionsFor (pattern);
            auto oneByOne = sectionsFor (pattern);
            const auto together = run (fused(), grouped, 0, input, numFrames);
            const auto alone = run (fused(), oneByOne, 1, input, numFrames);
            ASSERT_EQ (std::memcmp (together.data(), alone.data(), sizeof (double) * together.size()), 0);
            ASSERT_TRUE (sameStates (grouped, oneByOne));
        }
}

TEST_F (FusedKernels, DifferFromThePlainFormulasByRoundingOnly)
{
    // A fused multiply-add rounds once where a separate multiply and add round twice, so equal
    // bits cannot be asked for here, only closeness.
    for (const std::string pattern : { "ssssssss", "ssrslsss", "rl" })
    {
        SCOPED_TRACE (pattern);
        const auto input = framesOf (32, 11);
        auto fusedSections = sectionsFor (pattern);
        auto plainSections = sectionsFor (pattern);
        const auto a = run (fused(), fusedSections, 0, input, 32);
        const auto b = run (baselineChunkKernels(), plainSections, 0, input, 32);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1e-13) << i;
        // The delay states carry over into the next chunk, so an error there would be heard later
        // even if these 32 frames agree.
        for (size_t k = 0; k < fusedSections.size(); ++k)
            for (int lane = 0; lane < 2; ++lane)
            {
                EXPECT_NEAR (fusedSections[k].z1[lane], plainSections[k].z1[lane], 1e-13);
                EXPECT_NEAR (fusedSections[k].z2[lane], plainSections[k].z2[lane], 1e-13);
            }

        alignas (16) double lane[64];
        std::copy (input.begin(), input.end(), lane);
        // The runs above have moved their sections on, so the lane kernels get newly built ones.
        auto laneSections = sectionsFor (pattern);
        std::vector<SectionRuntime*> pointers;
        for (auto& s : laneSections)
            pointers.push_back (&s);
        fused().applyLane (pointers.data(), static_cast<int> (pointers.size()), 1, lane, 32);
        auto plainLane = sectionsFor (pattern);
        alignas (16) double plain[64];
        std::copy (input.begin(), input.end(), plain);
        std::vector<SectionRuntime*> plainPointers;
        for (auto& s : plainLane)
            plainPointers.push_back (&s);
        baselineChunkKernels().applyLane (plainPointers.data(), static_cast<int> (plainPointers.size()), 1, plain, 32);
        // Goes over all 64 values, so both channels of the 32 frames are compared, including
        // whatever the lane call leaves alone.
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (lane[i], plain[i], 1e-13) << i;
    }
}

TEST_F (FusedKernels, EightBellsSoundAsOnTheExactSet)
{
    // A minute of noise at 48 kHz through eight bells, the second engine forced onto the plain kernels.
    EqEngine fast, exact;
    for (auto* engine : { &fast, &exact })
    {
        engine->prepare (kFs, 2, 4 * kFs, 16384);
        // The bells are spaced evenly on a logarithmic scale, from 60 Hz at b = 0 to 60 * 200 =
        // 12000 Hz at b = 7, with boosts and cuts alternating.
        for (int b = 0; b < 8; ++b)
            engine->setBand (b, test::bandOf (FilterType::bell, 60.0 * std::pow (200.0, b / 7.0), b % 2 == 0 ? 4.0 : -3.0, 1.2));
    }
    exact.useKernels (baselineChunkKernels());
    // Without this the test could end up comparing the plain kernels with themselves and pass for
    // no reason.
    ASSERT_STREQ (fast.getKernelName(), "fma");

    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    double largest = 0.0;
    std::vector<float> l1 (512), r1 (512);
    // 60 * 48000 / 512 is exactly 5625 blocks, so no samples are lost to the integer division. The
    // engines keep their state from block to block, which lets differences build up.
    for (int block = 0; block < 60 * 48000 / 512; ++block)
    {
        for (int i = 0; i < 512; ++i)
            l1[static_cast<size_t> (i)] = sample (random), r1[static_cast<size_t> (i)] = sample (random);
        // Copied before the first engine runs, since processBlocks overwrites its input.
        auto l2 = l1, r2 = r1;
        test::processBlocks (fast, l1, &r1, 512);
        test::processBlocks (exact, l2, &r2, 512);
        for (int i = 0; i < 512; ++i)
            largest = std::max ({ largest, std::abs (static_cast<double> (l1[static_cast<size_t> (i)]) - l2[static_cast<size_t> (i)]),
                                  std::abs (static_cast<double> (r1[static_cast<size_t> (i)]) - r2[static_cast<size_t> (i)]) });
    }
    EXPECT_LT (largest, 1e-6) << "-120 dB of full scale";
}
} // namespace kelto::dsp
