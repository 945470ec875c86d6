// The oversampler's polyphase half-band stages against JUCE's own oversampler with the same designs: the same
// samples up and down bit for bit (at 4× up the same samples two later, the half host sample that makes the
// delay whole), whatever the block sizes; images of the way up and aliases of the way down rejected as far
// as JUCE's measure in the same run; bad designs refused.
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace kelto::dsp
{
namespace
{
using JuceOversampling = juce::dsp::Oversampling<float>;

std::vector<float> halfBand (float transitionWidth, float stopbandDb)
{
    const auto design = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    return { design->getRawCoefficients(), design->getRawCoefficients() + design->getFilterOrder() + 1 };
}

/** The plug-in's stages: 2× with one, 4× with two. */
struct BothOversamplers
{
    explicit BothOversamplers (int numStages, int maxBlock) : juce (2)
    {
        std::vector<HalfBandDesign> designs;
        for (int k = 0; k < numStages; ++k)
        {
            const float scale = k == 0 ? 0.5f : 1.0f;
            const float upDb = -90.0f + 10.0f * static_cast<float> (k), downDb = -75.0f + 10.0f * static_cast<float> (k);
            designs.push_back ({ halfBand (0.10f * scale, upDb), halfBand (0.12f * scale, downDb) });
            juce.addOversamplingStage (JuceOversampling::filterHalfBandFIREquiripple, 0.10f * scale, upDb, 0.12f * scale, downDb);
        }
        EXPECT_TRUE (ours.setDesigns (designs));
        ours.prepare (maxBlock);
        juce.initProcessing (static_cast<size_t> (maxBlock));
    }

    Oversampler ours;
    JuceOversampling juce;
};

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-0.9f, 0.9f);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = sample (random);
    return x;
}

/** The level in dB of the component at frequency (a whole number of periods over the signal) against
    full scale, by a Hann-windowed correlation. */
double levelDb (const std::vector<float>& x, double frequency, double rate)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    const auto n = x.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * static_cast<double> (i) / static_cast<double> (n));
        sum += w * static_cast<double> (x[i]) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double> (i) / rate);
        windowSum += w;
    }
    return 20.0 * std::log10 (2.0 * std::abs (sum) / windowSum + 1e-300);
}

struct Case
{
    int numStages;
    int alignment; // samples at the highest rate that ours adds to JUCE's way up
};
} // namespace

TEST (Oversampler, UpAndDownAreJucesSamplesBitForBit)
{
    for (const auto& c : { Case { 1, 0 }, Case { 2, 2 } })
        for (const int blockSize : { 512, 1, 37 })
        {
            SCOPED_TRACE (::testing::Message() << (2 << (c.numStages - 1)) << "x, blocks of " << blockSize);
            BothOversamplers pair (c.numStages, 512);
            const int factor = pair.ours.getFactor();
            ASSERT_EQ (static_cast<float> (pair.ours.getLatency()), std::ceil (pair.juce.getLatencyInSamples()));

            const auto left = noise (4096, 1), right = noise (4096, 2);
            std::vector<float> oursUp, juceUp;
            std::vector<float> oursDown[2], juceDown[2];
            for (int start = 0; start + blockSize <= 4096; start += blockSize)
            {
                const float* in[] = { left.data() + start, right.data() + start };
                float* const* up = pair.ours.up (in, 2, blockSize);
                juce::dsp::AudioBlock<const float> block (in, 2, static_cast<size_t> (blockSize));
                auto juceBlock = pair.juce.processSamplesUp (block);
                const int n = factor * blockSize;
                oursUp.insert (oursUp.end(), up[1], up[1] + n);
                juceUp.insert (juceUp.end(), juceBlock.getChannelPointer (1), juceBlock.getChannelPointer (1) + n);

                // Both ways down from the same samples at the highest rate: JUCE's, with a gain on them.
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < n; ++i)
                    {
                        const float x = 0.7f * juceBlock.getSample (channel, i);
                        juceBlock.setSample (channel, i, x);
                        up[channel][i] = x;
                    }
                const std::vector<float> silence (static_cast<size_t> (blockSize));
                std::vector<float> outOurs[2] = { silence, silence };
                std::vector<float> outJuce[2] = { silence, silence };
                float* oursOut[] = { outOurs[0].data(), outOurs[1].data() };
                float* juceOut[] = { outJuce[0].data(), outJuce[1].data() };
                pair.ours.down (oursOut, 2, blockSize);
                juce::dsp::AudioBlock<float> juceOutBlock (juceOut, 2, static_cast<size_t> (blockSize));
                pair.juce.processSamplesDown (juceOutBlock);
                for (int channel = 0; channel < 2; ++channel)
                {
                    oursDown[channel].insert (oursDown[channel].end(), outOurs[channel].begin(), outOurs[channel].end());
                    juceDown[channel].insert (juceDown[channel].end(), outJuce[channel].begin(), outJuce[channel].end());
                }
            }

            for (size_t i = 0; i < oursUp.size(); ++i)
                ASSERT_EQ (oursUp[i], i >= static_cast<size_t> (c.alignment) ? juceUp[i - static_cast<size_t> (c.alignment)] : 0.0f) << i;
            EXPECT_EQ (oursDown[0], juceDown[0]);
            EXPECT_EQ (oursDown[1], juceDown[1]);
        }
}

TEST (Oversampler, RejectsImagesAndAliasesAsFarAsJucesOversampler)
{
    constexpr double kRate = 48000.0;
    constexpr int kLength = 1 << 14;
    for (const int numStages : { 1, 2 })
    {
        SCOPED_TRACE (::testing::Message() << (2 << (numStages - 1)) << "x");
        BothOversamplers pair (numStages, kLength);
        const int factor = pair.ours.getFactor();
        const double top = kRate * factor;

        // A tone at 15 kHz (a whole number of periods): its image mirrored at the host rate is unwanted.
        const double tone = 15000.0 * std::round (kLength * 15000.0 / kRate) / (kLength * 15000.0 / kRate);
        std::vector<float> x (kLength);
        for (int i = 0; i < kLength; ++i)
            x[static_cast<size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * tone * i / kRate));
        const float* in[] = { x.data(), x.data() };
        const float* up = pair.ours.up (in, 1, kLength)[0];
        const std::vector<float> ours (up, up + factor * kLength);
        juce::dsp::AudioBlock<const float> block (in, 1, kLength);
        const auto juceBlock = pair.juce.processSamplesUp (block);
        const std::vector<float> juces (juceBlock.getChannelPointer (0), juceBlock.getChannelPointer (0) + factor * kLength);

        const double wanted = levelDb (ours, tone, top);
        const double image = levelDb (ours, kRate - tone, top) - wanted;
        EXPECT_NEAR (wanted, 20.0 * std::log10 (0.5), 0.05);
        EXPECT_LT (image, -85.0);
        EXPECT_LE (image, levelDb (juces, kRate - tone, top) - levelDb (juces, tone, top) + 0.01);

        // A tone above the host's band on the way down would alias to the host rate minus it.
        const double high = kRate - tone;
        float* const* processed = pair.ours.up (in, 1, kLength);
        for (int i = 0; i < factor * kLength; ++i)
            processed[0][i] = 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * high * i / top));
        std::vector<float> down (kLength);
        float* out[] = { down.data() };
        pair.ours.down (out, 1, kLength);
        EXPECT_LT (levelDb (down, tone, kRate) - 20.0 * std::log10 (0.5), -70.0);
    }
}

TEST (Oversampler, RefusesWhatIsNotAHalfBandDesign)
{
    HalfBandDesign good { halfBand (0.05f, -90.0f), halfBand (0.06f, -75.0f) };
    ASSERT_TRUE (good.isValid());

    auto even = good;
    even.up.push_back (0.0f); // 4m + 4 taps
    auto asymmetric = good;
    asymmetric.down.front() += 1e-3f;
    auto tapWhereZeroBelongs = good;
    tapWhereZeroBelongs.up[1] = 1e-4f;
    tapWhereZeroBelongs.up[tapWhereZeroBelongs.up.size() - 2] = 1e-4f;
    for (const auto* bad : { &even, &asymmetric, &tapWhereZeroBelongs })
    {
        EXPECT_FALSE (bad->isValid());
        Oversampler oversampler;
        EXPECT_FALSE (oversampler.setDesigns ({ *bad }));
    }

    Oversampler oversampler;
    EXPECT_FALSE (oversampler.setDesigns ({}));
    EXPECT_FALSE (oversampler.setDesigns ({ good, good, good }));
    EXPECT_TRUE (oversampler.setDesigns ({ good }));
    EXPECT_EQ (oversampler.getFactor(), 2);
}
} // namespace kelto::dsp
