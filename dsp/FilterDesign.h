#pragma once

#include <array>
#include <cstdint>

namespace kelto::dsp
{
/** Band shapes, in the order of the shape menu; stored as one byte in BandSettings::type. */
enum class FilterType : std::uint8_t
{
    bell = 0,
    lowShelf,
    highShelf,
    lowCut,
    highCut,
    notch,
    bandPass,
    tilt
};

inline constexpr int kNumFilterTypes = 8;
inline constexpr int kNumSlopes = 8;

/** Cut slopes by slope index; the filter order is the slope divided by 6. */
inline constexpr int kSlopeDbPerOctave[kNumSlopes] = {6, 12, 18, 24, 36, 48, 72, 96};

/** What the designers are asked for. */
struct FilterSpec
{
    FilterType type = FilterType::bell;
    double frequency = 1000.0; // Hz
    double gain = 0.0;         // dB
    double q = 1.0;
    std::int32_t slope = 3; // slope index
};

/** One second-order section, a0 normalised to 1:
    y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
    Default-constructed it passes the signal. */
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

inline bool operator== (const Biquad& x, const Biquad& y) noexcept
{
    return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
}

inline bool operator!= (const Biquad& x, const Biquad& y) noexcept
{
    return !(x == y);
}

/** Up to eight sections applied in order; a plain value that never touches the heap. */
struct BiquadCascade
{
    static constexpr int kMaxSections = 8;

    std::array<Biquad, kMaxSections> sections{};
    std::int32_t count = 0;

    /** Does nothing once all eight sections are in use. */
    void append (const Biquad& section) noexcept
    {
        if (count < kMaxSections)
            sections[static_cast<std::size_t> (count++)] = section;
    }
};

bool filterTypeHasGain (FilterType type) noexcept;
bool filterTypeHasSlope (FilterType type) noexcept;

/** Display name of a shape; "?" for a value outside the menu. */
const char* filterTypeName (FilterType type) noexcept;

/** Keeps a band frequency between 10 Hz and min(0.49 fs, 30 kHz). */
double clampBandFrequency (double frequency, double sampleRate) noexcept;

/** The band's sound: what the engine applies and the curve display draws. */
BiquadCascade designBandFilter (const FilterSpec& spec, double sampleRate) noexcept;

/** A band-limited view of the region a band acts on, for listening to it or measuring its level.
    Gain and slope are ignored; Q is held within [qMin, qMax]. */
BiquadCascade designListenFilter (const FilterSpec& spec, double sampleRate, double qMin,
                                  double qMax) noexcept;

/** Power gain of one section at angular frequency omega (radians per sample), in dB, floored at -300 dB. */
double sectionResponseDb (const Biquad& section, double omega) noexcept;

/** Magnitude of a whole cascade at one frequency, in dB. */
double responseDb (const BiquadCascade& cascade, double frequency, double sampleRate) noexcept;

/** The 40 log-spaced points between 20 Hz and min(0.45 fs, 20 kHz) over which the mean response is
    taken, with the sines and cosines the evaluation needs. They depend on the sample rate only, so the
    engine keeps one. */
struct MeanResponseGrid
{
    static constexpr int kNumPoints = 40;

    double cosW[kNumPoints]{};
    double sinW[kNumPoints]{};
    double cos2W[kNumPoints]{};
    double sin2W[kNumPoints]{};
};

MeanResponseGrid makeMeanResponseGrid (double sampleRate) noexcept;

/** Mean gain of a cascade in dB over the grid, used to compensate the overall level. */
double meanResponseDb (const BiquadCascade& cascade, const MeanResponseGrid& grid) noexcept;
double meanResponseDb (const BiquadCascade& cascade, double sampleRate) noexcept;
} // namespace kelto::dsp
