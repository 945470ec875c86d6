#pragma once

#include "BandDynamics.h"
#include "BandSettings.h"
#include "FilterDesign.h"
#include "ParamSmoother.h"
#include "SectionRuntime.h"

#include <limits>

namespace kelto::dsp
{
/** The filter a band is heard through, with one runtime per section for both channels. */
struct BandFilter
{
    BiquadCascade cascade;
    SectionRuntime runtimes[BiquadCascade::kMaxSections];
    bool dirty = true;
    double designedDynamicGainDb = 0.0;

    void clearState() noexcept
    {
        for (auto& runtime : runtimes)
            runtime.clearState();
    }
};

/** A listen filter has at most one section. */
struct ListenFilter
{
    BiquadCascade cascade;
    SectionRuntime runtime;
    bool dirty = true;
};

/** Everything the engine keeps for one band. */
struct BandState
{
    BandSettings settings;
    bool wasActive = false;

    /** Nothing moves: no glide, no dynamics, nothing to redesign. Such a band only filters. */
    bool quiet = false;

    ParamSmoother logFrequency;
    ParamSmoother gainDb;
    ParamSmoother logQ;

    BandFilter main;

    /** The band's mean response feeds the level compensation only, so it is worked out when that needs it,
        from the design its last full update asked for (without dynamic gain). */
    FilterSpec meanResponseSpec;
    double meanResponseDb = 0.0;
    bool meanResponseStale = false;

    BandDynamics dynamics;
    ListenFilter solo;

    /** The detector's peak of this chunk, when the engine measured it together with another band's. */
    double measuredPeak = 0.0;
    bool peakMeasured = false;

    /** The frequency and Q of the last design and the smoothed logarithms they came from: a band that
        redesigns for its dynamic gain alone need not take them again. */
    double designLogFrequency = std::numeric_limits<double>::quiet_NaN();
    double designFrequency = 0.0;
    double designLogQ = std::numeric_limits<double>::quiet_NaN();
    double designQ = 0.0;
};
} // namespace kelto::dsp
