#pragma once

#include "dsp/BandSettings.h"
#include "dsp/FilterDesign.h"

#include <array>
#include <cstddef>
#include <vector>

namespace kelto::ui
{
/** What the graph knows of one band when it computes the curves. */
struct BandInput
{
    bool used = false;
    bool on = false;
    dsp::BandSettings settings;
};

/** The responses the EQ graph draws, one value in dB per curve point: every band's curve through
    the same filter design as the audio, their sum, and the moving curves of dynamic bands.

    Each point's cos ω, sin ω, cos 2ω and sin 2ω are computed once per sample rate, and a band is
    evaluated again only when its shape, frequency, gain, Q or slope (or the gain scale) changed.
    Plain C++ without JUCE; one owner thread. */
class BandCurves
{
public:
    static constexpr int kBands = 24;
    using Inputs = std::array<BandInput, kBands>;

    BandCurves();

    /** The point frequencies; sizes every curve and forgets the per-point terms. */
    void setPoints (const std::vector<double>& frequencies);

    int size() const noexcept { return static_cast<int> (frequencies.size()); }
    double frequency (int i) const noexcept { return frequencies[static_cast<std::size_t> (i)]; }

    /** True when rebuilding from these inputs would change the curves: another rate or gain
        scale, or a band whose used flag, shape, frequency, gain, Q, slope, on flag, dynamic flag,
        dynamic range or placement differs from what the curves were made from. */
    bool differsFrom (const Inputs& inputs, double sampleRate, double gainScale) const noexcept;

    /** Recomputes the bands that changed and the total of the enabled ones. Returns true when the
        per-point terms were made anew (a new rate or point count). */
    bool rebuild (const Inputs& inputs, double sampleRate, double gainScale);

    /** The dynamic curves for the bands' current gain offsets (dB, one per band), and the total
        with them. Bands whose offset is below 0.02 dB have no dynamic curve. */
    void updateLive (const std::array<float, kBands>& dynamicOffsets);

    /** Response of a cascade at every point, in dB. */
    void evaluate (const dsp::BiquadCascade& cascade, float* out) const noexcept;

    const std::vector<float>& bandCurve (int band) const noexcept { return bands[static_cast<std::size_t> (band)].curve; }
    const std::vector<float>& dynamicCurve (int band) const noexcept { return bands[static_cast<std::size_t> (band)].dynamic; }
    const std::vector<float>& total() const noexcept { return totalCurve; }
    const std::vector<float>& liveTotal() const noexcept { return liveTotalCurve; }

    /** The record, used and on flags a band's curve was computed from. */
    const dsp::BandSettings& cachedSettings (int band) const noexcept { return bands[static_cast<std::size_t> (band)].record; }
    bool isUsed (int band) const noexcept { return bands[static_cast<std::size_t> (band)].used; }
    bool isOn (int band) const noexcept { return bands[static_cast<std::size_t> (band)].on; }
    bool isLive (int band) const noexcept { return bands[static_cast<std::size_t> (band)].live; }

    /** The cached shape has a gain: bells, shelves and tilts; cuts, notches and band passes not. */
    bool hasGain (int band) const noexcept
    {
        return dsp::filterTypeHasGain (static_cast<dsp::FilterType> (cachedSettings (band).type));
    }
    bool anyLive() const noexcept { return liveCount > 0; }

    double cachedSampleRate() const noexcept { return tableRate; }
    double cachedGainScale() const noexcept { return gainScaleUsed; }

    /** The settings an unused band is drawn from: the record's defaults, a Bell. */
    static dsp::BandSettings defaultRecord() noexcept { return {}; }

private:
    struct Band
    {
        dsp::BandSettings record;
        bool used = false, on = false, live = false;
        std::vector<float> curve, dynamic;
        float liveOffset = 0.0f; // the offset the dynamic curve was made for
        bool liveValid = false;
    };

    void makePointTerms (double sampleRate);
    static bool shapeDiffers (const dsp::BandSettings& a, const dsp::BandSettings& b) noexcept;
    static dsp::FilterSpec specFor (const dsp::BandSettings& settings, double gain) noexcept;

    std::vector<double> frequencies, cosW, sinW, cos2W, sin2W;
    std::array<Band, kBands> bands;
    std::vector<float> totalCurve, liveTotalCurve;
    double tableRate = 0.0;
    double gainScaleUsed = 1.0;
    int liveCount = 0;
};
} // namespace kelto::ui
