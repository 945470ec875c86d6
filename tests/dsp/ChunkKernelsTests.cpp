// Checks that the exact kernel sets compute bit for bit what the plain transposed direct form with per-sample
// coefficient ramps computes, in each way the engine calls it.
#include "dsp/ChunkKernels.h"
#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelto::dsp
{
namespace
{
constexpr double kFs = 48000.0;

/** One lane of a section as the plain formulas describe it. */
struct LaneModel
{
    // Coefficients stand in the order b0, b1, b2, a1, a2, normalised so that a0 is 1; tick()
    // subtracts the last two.
    double current[5];
    double target[5];
    double increment[5];
    // Samples left in the ramp; at zero the coefficients stay where they are.
    int counter;
    double z1;
    double z2;

    // Takes a snapshot of one lane, so it has to be built before a kernel runs on the section,
    // which moves the state on in place.
    LaneModel (const SectionRuntime& s, int lane)
    {
        for (int k = 0; k < 5; ++k)
        {
            current[k] = s.current[k][lane];
            target[k] = s.target[k][lane];
            increment[k] = s.increment[k][lane];
        }
        counter = s.rampCounter[lane];
        z1 = s.z1[lane];
        z2 = s.z2[lane];
    }

    // Filters one sample and moves the ramp and delay state on by one, so each model must see
    // every sample once and in order.
    double tick (double x)
    {
        if (counter > 0)
        {
            // The ramp steps before the sample is filtered: with a counter of 1, the first sample
            // already uses the target coefficients.
            --counter;
            for (int k = 0; k < 5; ++k)
                current[k] += increment[k];
            // The last step lands on the target itself, because adding the increments up can miss
            // it by a rounding error that the exact comparisons would show.
            if (counter == 0)
                for (int k = 0; k < 5; ++k)
                    current[k] = target[k];
        }
        const double y = current[0] * x + z1;
        // z1 takes the z2 of the previous sample, so it must be updated before z2 is overwritten.
        z1 = current[1] * x - current[3] * y + z2;
        z2 = current[2] * x - current[4] * y;
        return y;
    }

    // Compares with exact equality, without a tolerance, so a kernel that rounds differently in
    // even one operation can fail here. Targets and increments are not compared.
    void expectMatches (const SectionRuntime& s, int lane) const
    {
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (s.current[k][lane], current[k]) << "coefficient " << k;
        EXPECT_EQ (s.rampCounter[lane], counter);
        EXPECT_EQ (s.z1[lane], z1);
        EXPECT_EQ (s.z2[lane], z2);
    }
};

// Gives neighbouring sections different shapes, frequencies, gain signs and Qs, so that running
// them in the wrong order or with each other's coefficients changes the result. Section 2 at scale
// 1.0, for example, is a high cut at 450 Hz with a Q of 1.4.
Biquad sectionFor (int k, double scale)
{
    static const FilterType shapes[] = {FilterType::bell, FilterType::lowShelf, FilterType::highCut,
                                        FilterType::notch, FilterType::highShelf};
    FilterSpec spec;
    spec.type = shapes[k % 5];
    spec.frequency = 150.0 * (k + 1) * scale;
    spec.gain = k % 2 == 0 ? 9.0 : -7.0;
    spec.q = 0.8 + 0.3 * k;
    spec.slope = 1;
    return designBandFilter (spec, kFs).sections[0];
}

/** Sections described by a pattern: 's' static, 'r' both lanes ramping, 'l' only lane 1 ramping. */
std::vector<SectionRuntime> makeSections (const std::string& pattern, int rampLength)
{
    std::vector<SectionRuntime> sections (pattern.size());
    for (std::size_t k = 0; k < pattern.size(); ++k)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            // Lane 1 is tuned 10% higher than lane 0 (165 Hz against 150 Hz for section 0), so
            // swapped lanes cannot go unnoticed.
            sections[k].setCoefficients (lane, sectionFor (static_cast<int> (k), 1.0 + 0.1 * lane));
            // The delay state starts away from zero and differs between the lanes, so a kernel
            // that fails to load it is wrong from the first samples.
            sections[k].z1[lane] = 0.01 * (static_cast<double> (k) + 1.0) * (lane == 0 ? 1.0 : -1.0);
            sections[k].z2[lane] = -0.003 * (static_cast<double> (k) + 1.0);
            const bool ramps = pattern[k] == 'r' || (pattern[k] == 'l' && lane == 1);
            // Both lanes head for the same design, 255 Hz for section 0, but from different
            // starting points, so their increments differ.
            if (ramps)
                sections[k].rampTo (lane, sectionFor (static_cast<int> (k), 1.7), rampLength);
        }
    }
    return sections;
}

// Interleaved frames, lane 0 at even indices and lane 1 at odd ones, with a different mix of a
// slow and a fast sinusoid in each.
std::vector<double> makeFrames (int numFrames)
{
    std::vector<double> frames (static_cast<std::size_t> (2 * numFrames));
    for (int i = 0; i < numFrames; ++i)
    {
        frames[static_cast<std::size_t> (2 * i)] = std::sin (0.31 * i) + 0.2 * std::cos (2.9 * i);
        frames[static_cast<std::size_t> (2 * i + 1)] =
            0.5 * std::sin (0.07 * i + 1.0) - 0.1 * std::sin (1.3 * i);
    }
    return frames;
}

// The pointers refer to the caller's sections, so kernels change those directly; they hold only
// while the vector is not resized.
std::vector<SectionRuntime*> pointersTo (std::vector<SectionRuntime>& sections)
{
    std::vector<SectionRuntime*> pointers;
    for (auto& s : sections)
        pointers.push_back (&s);
    return pointers;
}

struct KernelCase
{
    const char* name;
    const char* pattern;
    // At most 32, as the tests copy two doubles per frame into a buffer of 64.
    int numFrames;
    // May exceed numFrames: a ramp of 32 over 20 frames must leave 12 in the counter, which
    // expectMatches() checks.
    int rampLength;
};

const KernelCase kCases[] = {
    {"one static section", "s", 32, 0},
    {"eight static sections in two fused groups", "ssssssss", 32, 0},
    {"five static sections on a short block", "sssss", 7, 0},
    {"a ramp over the whole chunk", "r", 32, 32},
    {"a ramp longer than the block", "rr", 20, 32},
    {"a ramp shorter than the block", "r", 32, 9},
    {"a ramp of one sample", "r", 16, 1},
    {"lanes ramping differently", "l", 32, 32},
    {"ramps splitting static groups", "ssrsssssls", 32, 32},
};

// The parameter is a pointer to a kernel set, so each test below runs once per set in the
// instantiation at the end.
class KernelSet : public ::testing::TestWithParam<const ChunkKernels*>
{
};

TEST_P (KernelSet, StereoMatchesThePlainFormulas)
{
    const ChunkKernels& kernels = *GetParam();
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        auto sections = makeSections (c.pattern, c.rampLength);
        alignas (16) double frames[64];
        const auto input = makeFrames (c.numFrames);
        std::copy (input.begin(), input.end(), frames);

        // One chain of models per lane, copied from the sections before the kernel changes them.
        std::vector<LaneModel> models[2];
        for (int lane = 0; lane < 2; ++lane)
            for (const auto& s : sections)
                models[lane].emplace_back (s, lane);

        kernels.applyStereo (pointersTo (sections).data(), static_cast<int> (sections.size()), frames,
                             c.numFrames);

        for (int lane = 0; lane < 2; ++lane)
        {
            for (int i = 0; i < c.numFrames; ++i)
            {
                // Each sample passes through the whole cascade before the next one, the output of
                // one section being the input of the next.
                double x = input[static_cast<std::size_t> (2 * i + lane)];
                for (auto& m : models[lane])
                    x = m.tick (x);
                // Stops at the first wrong sample, since the feedback would carry the error into
                // those after it.
                ASSERT_EQ (frames[2 * i + lane], x) << "lane " << lane << " frame " << i;
            }
            // The state left behind matters as much as the output, because the next chunk
            // continues from it.
            for (std::size_t k = 0; k < sections.size(); ++k)
                models[lane][k].expectMatches (sections[k], lane);
        }
    }
}

TEST_P (KernelSet, OneLaneLeavesTheOtherAlone)
{
    const ChunkKernels& kernels = *GetParam();
    for (const auto& c : kCases)
        for (int lane = 0; lane < 2; ++lane)
        {
            SCOPED_TRACE (std::string (c.name) + (lane == 0 ? ", lane 0" : ", lane 1"));
            auto sections = makeSections (c.pattern, c.rampLength);
            // A full copy from before the call, to show afterwards that the other lane's state has
            // not moved.
            const auto untouched = sections;
            alignas (16) double frames[64];
            const auto input = makeFrames (c.numFrames);
            std::copy (input.begin(), input.end(), frames);

            std::vector<LaneModel> models;
            for (const auto& s : sections)
                models.emplace_back (s, lane);

            kernels.applyLane (pointersTo (sections).data(), static_cast<int> (sections.size()), lane, frames,
                               c.numFrames);

            const int other = 1 - lane;
            for (int i = 0; i < c.numFrames; ++i)
            {
                double x = input[static_cast<std::size_t> (2 * i + lane)];
                for (auto& m : models)
                    x = m.tick (x);
                ASSERT_EQ (frames[2 * i + lane], x) << "frame " << i;
                // The other lane's samples must come through unfiltered, even though they share
                // the buffer with the processed ones.
                ASSERT_EQ (frames[2 * i + other], input[static_cast<std::size_t> (2 * i + other)]);
            }
            for (std::size_t k = 0; k < sections.size(); ++k)
            {
                models[k].expectMatches (sections[k], lane);
                // With an 'r' section the other lane has a ramp pending too, and its counter must
                // still be at the full length.
                LaneModel (untouched[k], other).expectMatches (sections[k], other);
            }
        }
}

TEST_P (KernelSet, PeakThroughASectionIsTheLargestFilteredMagnitude)
{
    const ChunkKernels& kernels = *GetParam();
    for (const int numFrames : {32, 5})
    {
        auto sections = makeSections ("s", 0);
        alignas (16) double frames[64];
        const auto input = makeFrames (numFrames);
        std::copy (input.begin(), input.end(), frames);
        LaneModel models[2] = {LaneModel (sections[0], 0), LaneModel (sections[0], 1)};

        // Returns a single peak over both lanes, and moves the section's delay state on as
        // ordinary filtering would.
        const double peak = kernels.stereoPeakThrough (sections[0], frames, numFrames);

        double expected = 0.0;
        // Lanes can be ticked alternately because each model has its own state; tick() has to run
        // for every sample, not only for those that raise the peak.
        for (int i = 0; i < numFrames; ++i)
            for (int lane = 0; lane < 2; ++lane)
                expected = std::max (
                    expected, std::abs (models[lane].tick (input[static_cast<std::size_t> (2 * i + lane)])));
        EXPECT_EQ (peak, expected);
        models[0].expectMatches (sections[0], 0);
        models[1].expectMatches (sections[0], 1);
        EXPECT_TRUE (std::equal (input.begin(), input.end(), frames)) << "the source must stay as it was";
    }
}

// The sets that compute the plain formulas exactly; the fused one is held against them in
// FusedKernelsTests.
INSTANTIATE_TEST_SUITE_P (ExactKernelSets, KernelSet,
                          ::testing::Values (&baselineChunkKernels(),
                                             vectorChunkKernels() != nullptr ? vectorChunkKernels() : &baselineChunkKernels()),
                          [] (const ::testing::TestParamInfo<const ChunkKernels*>& param) {
                              // The prefix keeps the test names unique when there is no vector set
                              // and the baseline set stands in for it, as both parameters then
                              // have the same name.
                              return std::string (param.index == 0 ? "Baseline_" : "Vector_") +
                                     param.param->name;
                          });
} // namespace
} // namespace kelto::dsp
