/*
 * Turns a band's settings into biquad coefficients and evaluates the gain of the result in dB. The
 * band designer first clamps the request, then sends a bell through the matched design and the
 * other shapes through closed-form sections built from one shared Angle. The sections land in a
 * BiquadCascade, and the response functions add up their dB values. No state is kept between
 * calls, so a result depends on the arguments alone. The helpers rely on their callers to have
 * limited frequency, Q and slope index.
 */
#include "FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kButterworthQ = 0.70710678;

double angularFrequency (double frequency, double sampleRate) noexcept
{
    return 2.0 * kPi * frequency / sampleRate;
}

/** Angular frequency and its sine and cosine, taken once per design. */
struct Angle
{
    // Members are initialised in declaration order, so w0 must stay ahead of the sine and cosine
    // computed from it.
    double w0;
    double sinW0;
    double cosW0;

    Angle (double frequency, double sampleRate) noexcept
        : w0 (angularFrequency (frequency, sampleRate)), sinW0 (std::sin (w0)), cosW0 (std::cos (w0))
    {
    }
};

// Takes the numerator before the denominator and returns the five values in the field order of
// Biquad. a0 must not be zero; the callers ensure this with frequencies strictly between 0 and
// Nyquist, where sin w0 and hence alpha are positive.
Biquad normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// A shelf of no gain is the identity (its numerator equals its denominator); as one it passes the signal
// exactly through any arithmetic, fused multiply-adds included, where b = a leaves rounding residues.
Biquad lowShelf (const Angle& w, double gainDb, double q) noexcept
{
    if (std::abs (gainDb) < 0.0001)
        return Biquad{};
    // The divisor is 40 because a is the square root of the linear gain: the coefficients give a
    // squared at DC and 1 at Nyquist. For 12 dB, a is about 1.995 and the gain at DC about 3.98.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double alpha = w.sinW0 / (2.0 * q);
    const double twoSqrtAAlpha = 2.0 * std::sqrt (a) * alpha;
    const double c = w.cosW0;
    return normalised (a * ((a + 1.0) - (a - 1.0) * c + twoSqrtAAlpha), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                       a * ((a + 1.0) - (a - 1.0) * c - twoSqrtAAlpha),
                       (a + 1.0) + (a - 1.0) * c + twoSqrtAAlpha, -2.0 * ((a - 1.0) + (a + 1.0) * c),
                       (a + 1.0) + (a - 1.0) * c - twoSqrtAAlpha);
}

// Mirror image of lowShelf: the sign of the cosine and of both middle coefficients is flipped,
// which swaps DC and Nyquist. The gain is therefore 1 at DC and a squared at Nyquist.
Biquad highShelf (const Angle& w, double gainDb, double q) noexcept
{
    if (std::abs (gainDb) < 0.0001)
        return Biquad{};
    const double a = std::pow (10.0, gainDb / 40.0);
    const double alpha = w.sinW0 / (2.0 * q);
    const double twoSqrtAAlpha = 2.0 * std::sqrt (a) * alpha;
    const double c = w.cosW0;
    return normalised (
        a * ((a + 1.0) + (a - 1.0) * c + twoSqrtAAlpha), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
        a * ((a + 1.0) + (a - 1.0) * c - twoSqrtAAlpha), (a + 1.0) - (a - 1.0) * c + twoSqrtAAlpha,
        2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - twoSqrtAAlpha);
}

// The zeros lie on the unit circle at w0, so the centre is cancelled completely whatever the Q; q
// only moves the poles and so sets the width. DC and Nyquist pass at gain 1.
Biquad notch (const Angle& w, double q) noexcept
{
    const double alpha = w.sinW0 / (2.0 * q);
    return normalised (1.0, -2.0 * w.cosW0, 1.0, 1.0 + alpha, -2.0 * w.cosW0, 1.0 - alpha);
}

// The gain is 1 at w0 for every q, and 0 at DC and Nyquist, where the numerator terms cancel.
Biquad bandPass (const Angle& w, double q) noexcept
{
    const double alpha = w.sinW0 / (2.0 * q);
    return normalised (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * w.cosW0, 1.0 - alpha);
}

/** Second-order low- or high-pass with the given alpha (alpha = sin w0 / (2 Q)). */
Biquad passSection (const Angle& w, double alpha, bool highPass) noexcept
{
    // The denominator is common to both kinds; only the numerator chooses the side. The low-pass
    // has gain 1 at DC, the high-pass gain 1 at Nyquist.
    const double c = w.cosW0;
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * c;
    const double a2 = 1.0 - alpha;
    if (highPass)
        return normalised ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, a0, a1, a2);
    return normalised ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, a0, a1, a2);
}

/** Bilinear first-order section; Q has no meaning here. */
Biquad firstOrderPass (const Angle& w, bool highPass) noexcept
{
    // The tangent undoes the frequency warping of the bilinear transform, so the 3 dB point falls
    // exactly on w0. It stays finite because w0 is kept below pi.
    const double t = std::tan (w.w0 / 2.0);
    Biquad s;
    s.a1 = (t - 1.0) / (t + 1.0);
    s.a2 = 0.0;
    s.b2 = 0.0;
    if (highPass)
    {
        s.b0 = 1.0 / (1.0 + t);
        s.b1 = -1.0 / (1.0 + t);
    }
    else
    {
        s.b0 = t / (1.0 + t);
        s.b1 = t / (1.0 + t);
    }
    return s;
}

/** Butterworth cascade of order slope/6; Q scales every second-order section's Q by Q / 0.70710678. */
void appendCutCascade (BiquadCascade& cascade, const Angle& w, double q, int slope, bool highPass) noexcept
{
    // slope indexes the table unchecked, so it must already be in range. Index 3 is 24 dB per
    // octave, order 4, two sections; index 7 is order 16, whose eight sections just fill a
    // cascade.
    const int order = kSlopeDbPerOctave[slope] / 6;
    // Relative Q: about 1 at q = 0.7071, which leaves the plain Butterworth response.
    const double qs = std::clamp (q * 1.41421356474619, 0.05, 60.0);
    const bool odd = (order % 2) != 0;
    for (int k = 1; k <= order / 2; ++k)
    {
        // Angle of the k-th pole pair from the negative real axis; its section has Q = qs / (2 cos
        // theta). For order 4 and qs = 1 the angles are pi/8 and 3 pi/8, giving Q of about 0.541
        // and 1.307.
        const double theta = odd ? kPi * k / order : kPi * k / order - kPi / (2.0 * order);
        cascade.append (passSection (w, w.sinW0 * std::cos (theta) / qs, highPass));
    }
    // An odd order leaves one real pole over. At 6 dB per octave it is the only section, so q has
    // no effect there.
    if (odd)
        cascade.append (firstOrderPass (w, highPass));
}

// Bilinear peaking section with gain a squared at w0 and 1 at DC and Nyquist. Negating gainDb
// turns a into 1 / a and swaps numerator and denominator, so here too a cut undoes the equal
// boost.
Biquad peakingFallback (const Angle& w, double gainDb, double q) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double alpha = w.sinW0 / (2.0 * q);
    return normalised (1.0 + alpha * a, -2.0 * w.cosW0, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * w.cosW0,
                       1.0 - alpha / a);
}

bool isFiniteNumber (double x) noexcept
{
    return std::isfinite (x);
}

/** Peaking section whose magnitude follows the analog prototype up to Nyquist (magnitude-matched at
    DC, the centre and Nyquist). It is designed for the boost and inverted for a cut so that equal boosts
    and cuts cancel. Returns false where the matching has no real solution. */
bool matchedBell (double w0, double gainDb, double q, Biquad& out) noexcept
{
    const double a = std::pow (10.0, std::abs (gainDb) / 40.0);
    const double g = a * a;

    const double zeta = 1.0 / (2.0 * q * a);
    const double e = std::exp (-zeta * w0);
    // Above a damping of 1 the poles are real and the cosine becomes a hyperbolic one; both
    // branches give 1 at zeta = 1. The poles are those of the analog prototype mapped through the
    // exponential.
    const double c = zeta > 1.0 ? std::cosh (std::sqrt (zeta * zeta - 1.0) * w0)
                                : std::cos (std::sqrt (1.0 - zeta * zeta) * w0);
    const double a1 = -2.0 * e * c;
    const double a2 = std::exp (-2.0 * zeta * w0);

    // With phi1 = sin²(w/2) and phi0 = 1 - phi1, the squared magnitude of the denominator is bigA0
    // phi0 + bigA1 phi1 + 4 bigA2 phi0 phi1. The numerator gets the same form, with bigB0 equal to
    // bigA0 so that the gain at DC is 1.
    const double bigA0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double bigA1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double bigA2 = -4.0 * a2;
    const double sinHalf = std::sin (w0 / 2.0);
    const double phi1 = sinHalf * sinHalf;
    const double phi0 = 1.0 - phi1;

    const double g2 = g * g;
    // Slope of the denominator's squared magnitude over phi1 at the centre, times the power gain.
    // Giving the numerator this slope makes the response level at w0, while bigB2 makes its gain
    // there equal g.
    const double r2 = (4.0 * (phi0 - phi1) * bigA2 + bigA1 - bigA0) * g2;
    const double bigB2 =
        ((bigA1 * phi1 + bigA0 * phi0 + 4.0 * phi0 * phi1 * bigA2) * g2 - r2 * phi1 - bigA0) /
        (4.0 * phi1 * phi1);
    const double bigB1 = 4.0 * (phi1 - phi0) * bigB2 + r2 + bigA0;
    if (bigB1 < 0.0)
        return false;

    // s0 and s1 are the numerator's magnitudes at DC and Nyquist, from which b0, b1 and b2 are
    // recovered.
    const double s0 = std::abs (1.0 + a1 + a2);
    const double s1 = std::sqrt (bigB1);
    const double d = s0 + s1;
    const double bigE = d * d / 4.0 + bigB2;
    if (bigE < 0.0)
        return false;

    // b0 is the larger root of the quadratic that b0 and b2 satisfy. This keeps the zeros from
    // lying outside the unit circle, which matters when a cut turns them into poles.
    const double b0 = std::sqrt (bigE) / 2.0 + d / 4.0;
    const double b1 = (s0 - s1) / 2.0;
    const double b2 = -bigB2 / (4.0 * b0);
    // NaN slips through the two "less than zero" tests above and is stopped here, as is the result
    // of dividing by a zero b0.
    if (!isFiniteNumber (b0) || !isFiniteNumber (b1) || !isFiniteNumber (b2) || b0 < 1e-12)
        return false;

    const Biquad section =
        gainDb >= 0.0 ? Biquad{b0, b1, b2, a1, a2} : Biquad{1.0 / b0, a1 / b0, a2 / b0, b1 / b0, b2 / b0};
    // Both poles are inside the unit circle only if |a2| < 1 and |a1| < 1 + a2. out is written
    // after this test, so a failed design leaves it untouched.
    if (std::abs (section.a2) >= 1.0 || std::abs (section.a1) >= section.a2 + 1.0)
        return false;

    out = section;
    return true;
}

// The matched design needs neither the sine nor the cosine of w0, only its fallback does: a dynamic band
// redesigns every chunk, and the two would cost it a good part of each design.
Biquad bell (double frequency, double sampleRate, double gainDb, double q) noexcept
{
    if (std::abs (gainDb) < 0.0001)
        return Biquad{};

    Biquad section;
    if (matchedBell (angularFrequency (frequency, sampleRate), gainDb, q, section))
        return section;
    return peakingFallback (Angle (frequency, sampleRate), gainDb, q);
}
} // namespace

bool filterTypeHasGain (FilterType type) noexcept
{
    return type == FilterType::bell || type == FilterType::lowShelf || type == FilterType::highShelf ||
           type == FilterType::tilt;
}

bool filterTypeHasSlope (FilterType type) noexcept
{
    return type == FilterType::lowCut || type == FilterType::highCut;
}

const char* filterTypeName (FilterType type) noexcept
{
    // The order must follow FilterType, whose value is the index. Its underlying type is unsigned,
    // so only the upper bound needs a test.
    static constexpr const char* names[kNumFilterTypes] = {"Bell",     "Low Shelf", "High Shelf", "Low Cut",
                                                           "High Cut", "Notch",     "Band Pass",  "Tilt"};
    const auto index = static_cast<int> (type);
    return index < kNumFilterTypes ? names[index] : "?";
}

double clampBandFrequency (double frequency, double sampleRate) noexcept
{
    // At 48 kHz the limit is 23520 Hz; at 96 kHz it is 30000 Hz, as 0.49 of the rate would be
    // 47040 Hz.
    const double highest = std::min (0.49 * sampleRate, 30000.0);
    if (frequency > highest)
        return highest;
    return std::max (frequency, 10.0);
}

BiquadCascade designBandFilter (const FilterSpec& spec, double sampleRate) noexcept
{
    BiquadCascade cascade;
    // An unknown type gives an empty cascade, which responseDb reports as 0 dB.
    if (static_cast<int> (spec.type) >= kNumFilterTypes)
        return cascade;

    const double frequency = clampBandFrequency (spec.frequency, sampleRate);
    const double q = std::clamp (spec.q, 0.025, 40.0);
    const double gain = std::clamp (spec.gain, -60.0, 60.0);
    const int slope = std::clamp (spec.slope, 0, kNumSlopes - 1);
    // Bells leave before the Angle is built, which spares them its sine and cosine.
    if (spec.type == FilterType::bell)
    {
        cascade.append (bell (frequency, sampleRate, gain, q));
        return cascade;
    }

    const Angle w (frequency, sampleRate);
    switch (spec.type)
    {
    case FilterType::bell:
        break;
    case FilterType::lowShelf:
        cascade.append (lowShelf (w, gain, q));
        break;
    case FilterType::highShelf:
        cascade.append (highShelf (w, gain, q));
        break;
    case FilterType::lowCut:
        appendCutCascade (cascade, w, q, slope, true);
        break;
    case FilterType::highCut:
        appendCutCascade (cascade, w, q, slope, false);
        break;
    case FilterType::notch:
        cascade.append (notch (w, q));
        break;
    case FilterType::bandPass:
        cascade.append (bandPass (w, q));
        break;
    case FilterType::tilt:
        // Half the gain goes to each side with opposite signs: +6 dB lowers the bass by 3 dB and
        // raises the treble by 3 dB. At the band frequency the shelves contribute -1.5 and +1.5 dB
        // and cancel.
        cascade.append (lowShelf (w, -gain / 2.0, q));
        cascade.append (highShelf (w, gain / 2.0, q));
        break;
    }
    return cascade;
}

BiquadCascade designListenFilter (const FilterSpec& spec, double sampleRate, double qMin,
                                  double qMax) noexcept
{
    BiquadCascade cascade;
    const Angle w (clampBandFrequency (spec.frequency, sampleRate), sampleRate);
    const double butterworthAlpha = w.sinW0 * 0.5 / kButterworthQ;

    switch (spec.type)
    {
    case FilterType::lowShelf:
    case FilterType::highCut:
        cascade.append (passSection (w, butterworthAlpha, false));
        break;
    case FilterType::highShelf:
    case FilterType::lowCut:
        cascade.append (passSection (w, butterworthAlpha, true));
        break;
    case FilterType::bell:
    case FilterType::notch:
    case FilterType::bandPass:
        // std::clamp requires qMin <= qMax, and qMin must be positive because bandPass divides by
        // the result.
        cascade.append (bandPass (w, std::clamp (spec.q, qMin, qMax)));
        break;
    case FilterType::tilt:
    default:
        break; // a Tilt acts on the whole spectrum: listen to all of it
    }
    return cascade;
}

namespace
{
double sectionResponseDb (const Biquad& s, double cosW, double sinW, double cos2W, double sin2W) noexcept
{
    const double numRe = s.b0 + s.b1 * cosW + s.b2 * cos2W;
    // The imaginary parts carry the opposite sign to the true response, which does not matter as
    // only their squares are used.
    const double numIm = s.b1 * sinW + s.b2 * sin2W;
    const double denRe = 1.0 + s.a1 * cosW + s.a2 * cos2W;
    const double denIm = s.a1 * sinW + s.a2 * sin2W;
    const double num = numRe * numRe + numIm * numIm;
    // The floor avoids a division by zero for a pole on the unit circle; the one below keeps the
    // logarithm finite when a zero is hit exactly.
    const double den = std::max (denRe * denRe + denIm * denIm, 1e-30);
    return 10.0 * std::log10 (std::max (num / den, 1e-30));
}
} // namespace

double sectionResponseDb (const Biquad& section, double omega) noexcept
{
    return sectionResponseDb (section, std::cos (omega), std::sin (omega), std::cos (2.0 * omega),
                              std::sin (2.0 * omega));
}

double responseDb (const BiquadCascade& cascade, double frequency, double sampleRate) noexcept
{
    const double omega = 2.0 * kPi * frequency / sampleRate;
    double sum = 0.0;
    // Sections in series multiply their gains, so their dB values add.
    for (int i = 0; i < cascade.count; ++i)
        sum += sectionResponseDb (cascade.sections[static_cast<std::size_t> (i)], omega);
    return sum;
}

MeanResponseGrid makeMeanResponseGrid (double sampleRate) noexcept
{
    MeanResponseGrid grid;
    // 0.45 of the rate is the lower limit only below about 44.4 kHz: 44.1 kHz gives 19845 Hz.
    const double highest = std::min (0.45 * sampleRate, 20000.0);
    const double span = std::log2 (highest) - std::log2 (20.0);
    for (int i = 0; i < MeanResponseGrid::kNumPoints; ++i)
    {
        // The half step puts each point in the middle of one of 40 equal parts of the logarithmic
        // range. With 20 kHz as the top, they run from about 21.8 Hz to 18.3 kHz, a quarter octave
        // apart.
        const double f = std::pow (2.0, std::log2 (20.0) + (i + 0.5) * span / MeanResponseGrid::kNumPoints);
        const double w = 2.0 * kPi * f / sampleRate;
        grid.cosW[i] = std::cos (w);
        grid.sinW[i] = std::sin (w);
        grid.cos2W[i] = std::cos (2.0 * w);
        grid.sin2W[i] = std::sin (2.0 * w);
    }
    return grid;
}

double meanResponseDb (const BiquadCascade& cascade, const MeanResponseGrid& grid) noexcept
{
    // Averages dB values rather than power, so every octave counts alike and a deep notch pulls
    // the mean down.
    double sum = 0.0;
    for (int i = 0; i < MeanResponseGrid::kNumPoints; ++i)
        for (int k = 0; k < cascade.count; ++k)
            sum += sectionResponseDb (cascade.sections[static_cast<std::size_t> (k)], grid.cosW[i],
                                      grid.sinW[i], grid.cos2W[i], grid.sin2W[i]);
    return sum / MeanResponseGrid::kNumPoints;
}

double meanResponseDb (const BiquadCascade& cascade, double sampleRate) noexcept
{
    // Rebuilds the whole grid on each call; for repeated use at one sample rate, keep a grid and
    // call the other overload.
    return meanResponseDb (cascade, makeMeanResponseGrid (sampleRate));
}
} // namespace kelto::dsp
