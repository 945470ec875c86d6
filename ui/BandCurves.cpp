/*
 * Computes the response of a set of filter bands in dB at given frequency points, per band and as
 * a total. setPoints sizes the tables, rebuild designs the bands whose shape changed and sums
 * those that are on, and updateLive then swaps in curves for bands whose dynamic gain is moving.
 * differsFrom compares new inputs with the stored records to tell whether a rebuild is due.
 * updateLive relies on the rate, gain scale and curves left by the last rebuild.
 */
#include "BandCurves.h"

#include <algorithm>
#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr double kTwoPi = 6.283185307179586476925;
// As a power this is -300 dB: it keeps the logarithm finite at a perfect notch and the division
// away from zero.
constexpr double kPowerFloor = 1.0e-30;
constexpr float kLiveThresholdDb = 0.02f;
// Smaller changes do not make differsFrom report a difference; rebuild itself compares the scale
// exactly.
constexpr double kGainScaleTolerance = 1.0e-6;
} // namespace

BandCurves::BandCurves()
{
    setPoints (std::vector<double> (16, 1000.0));
}

void BandCurves::setPoints (const std::vector<double>& pointFrequencies)
{
    frequencies = pointFrequencies;
    const auto n = frequencies.size();
    for (auto& band : bands)
    {
        band.curve.assign (n, 0.0f);
        band.dynamic.assign (n, 0.0f);
        band.liveValid = false;
    }
    totalCurve.assign (n, 0.0f);
    liveTotalCurve.assign (n, 0.0f);
    // The empty table and the rate of 0 make the next rebuild compute the point terms and every
    // used band again.
    cosW.clear();
    tableRate = 0.0;
}

// Points above Nyquist are evaluated at Nyquist: the curve is drawn only up to there anyway.
void BandCurves::makePointTerms (double sampleRate)
{
    const auto n = frequencies.size();
    cosW.resize (n);
    sinW.resize (n);
    cos2W.resize (n);
    sin2W.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        // At 48000 Hz a point at 12000 gives w = pi/2, and one at 30000 is held at 24000, which
        // gives pi.
        const double w = kTwoPi * std::min (frequencies[i], sampleRate / 2.0) / sampleRate;
        cosW[i] = std::cos (w);
        sinW[i] = std::sin (w);
        cos2W[i] = std::cos (2.0 * w);
        sin2W[i] = std::sin (2.0 * w);
    }
    tableRate = sampleRate;
}

// Multiplies the squared magnitudes of the sections, so that one logarithm serves the whole
// cascade. The imaginary parts leave out their common minus sign, which squaring removes. A
// section with b0 = 2 and all else 0 gives a power of 4, or 6.02 dB; an empty cascade gives 0 dB.
// out must have room for one float per point.
void BandCurves::evaluate (const dsp::BiquadCascade& cascade, float* out) const noexcept
{
    const auto n = cosW.size();
    const auto sections = static_cast<size_t> (std::clamp (cascade.count, 0, dsp::BiquadCascade::kMaxSections));
    for (size_t i = 0; i < n; ++i)
    {
        double power = 1.0;
        for (size_t k = 0; k < sections; ++k)
        {
            const auto& s = cascade.sections[k];
            const double numRe = s.b0 + s.b1 * cosW[i] + s.b2 * cos2W[i];
            const double numIm = s.b1 * sinW[i] + s.b2 * sin2W[i];
            const double denRe = 1.0 + s.a1 * cosW[i] + s.a2 * cos2W[i];
            const double denIm = s.a1 * sinW[i] + s.a2 * sin2W[i];
            const double den = std::max (denRe * denRe + denIm * denIm, kPowerFloor);
            power *= (numRe * numRe + numIm * numIm) / den;
        }
        out[i] = static_cast<float> (10.0 * std::log10 (std::max (power, kPowerFloor)));
    }
}

bool BandCurves::shapeDiffers (const dsp::BandSettings& a, const dsp::BandSettings& b) noexcept
{
    return a.type != b.type || a.frequency != b.frequency || a.gain != b.gain || a.q != b.q || a.slope != b.slope;
}

dsp::FilterSpec BandCurves::specFor (const dsp::BandSettings& settings, double gain) noexcept
{
    dsp::FilterSpec spec;
    spec.type = static_cast<dsp::FilterType> (settings.type);
    spec.frequency = settings.frequency;
    spec.gain = gain;
    spec.q = settings.q;
    spec.slope = settings.slope;
    return spec;
}

bool BandCurves::differsFrom (const Inputs& inputs, double sampleRate, double gainScale) const noexcept
{
    if (std::abs (gainScale - gainScaleUsed) > kGainScaleTolerance || sampleRate != tableRate)
        return true;

    for (size_t n = 0; n < bands.size(); ++n)
    {
        const auto& input = inputs[n];
        const auto& band = bands[n];
        if (input.used != band.used)
            return true;
        // The settings of an unused band do not count, since it adds nothing to the total.
        if (!input.used)
            continue;

        const auto& a = input.settings;
        const auto& b = band.record;
        if (shapeDiffers (a, b) || input.on != band.on || a.dynamic != b.dynamic || a.dynamicRange != b.dynamicRange
            || a.channel != b.channel)
            return true;
    }
    return false;
}

bool BandCurves::rebuild (const Inputs& inputs, double sampleRate, double gainScale)
{
    const bool newTerms = sampleRate != tableRate || cosW.size() != frequencies.size();
    if (newTerms)
    {
        makePointTerms (sampleRate);
        for (auto& band : bands)
            band.record.frequency = -1.0; // every band is computed again
    }

    std::fill (totalCurve.begin(), totalCurve.end(), 0.0f);
    for (size_t n = 0; n < bands.size(); ++n)
    {
        const auto& input = inputs[n];
        auto& band = bands[n];
        const auto record = input.used ? input.settings : defaultRecord();

        // Must run before the record is replaced below. The on flag is left out: it decides only
        // what enters the total, and a band switched off keeps a valid curve.
        if (input.used != band.used || shapeDiffers (record, band.record) || gainScale != gainScaleUsed)
        {
            if (input.used)
                evaluate (dsp::designBandFilter (specFor (record, record.gain * gainScale), sampleRate),
                          band.curve.data());
            else
                std::fill (band.curve.begin(), band.curve.end(), 0.0f);
            band.liveValid = false;
        }

        band.record = record;
        band.used = input.used;
        band.on = input.used && input.on;

        if (band.used && band.on)
            for (size_t i = 0; i < totalCurve.size(); ++i)
                totalCurve[i] += band.curve[i];
    }

    // Stored only after the loop, because each band compares against the old scale.
    gainScaleUsed = gainScale;
    return newTerms;
}

void BandCurves::updateLive (const std::array<float, kBands>& dynamicOffsets)
{
    liveTotalCurve = totalCurve;
    liveCount = 0;

    for (size_t n = 0; n < bands.size(); ++n)
    {
        auto& band = bands[n];
        band.live = false;
        if (!band.used || !band.on || !band.record.dynamic)
            continue;

        const float offset = dynamicOffsets[n];
        // Written as a negated >= so that a NaN offset is skipped too.
        if (!(std::abs (offset) >= kLiveThresholdDb))
            continue;

        // The same offset as last time gives the same curve: only a moving gain costs a redesign.
        if (!band.liveValid || band.liveOffset != offset)
        {
            // The scale applies to the set gain only: scale 0.5, gain 6 and offset -2 give 1 dB.
            const double gain = gainScaleUsed * band.record.gain + offset;
            evaluate (dsp::designBandFilter (specFor (band.record, gain), tableRate), band.dynamic.data());
            band.liveOffset = offset;
            band.liveValid = true;
        }

        // Curves in dB add up, so the band's static curve is taken out and its live one put in: 3
        // dB static and 1 dB live lower the total by 2.
        for (size_t i = 0; i < liveTotalCurve.size(); ++i)
            liveTotalCurve[i] += band.dynamic[i] - band.curve[i];
        band.live = true;
        ++liveCount;
    }
}
} // namespace kelto::ui
