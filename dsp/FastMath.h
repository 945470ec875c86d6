#pragma once

#include <cstdint>
#include <cstring>

namespace kelto::dsp::fastmath
{
/** log10 of a positive, finite, normal x, to within a few units in the last place: the exponent from the
    bits, and the logarithm of the mantissa (brought to [√½, √2)) from the atanh series of
    (m − 1) / (m + 1), whose ten terms reach double precision there. About a third of the library's cost. */
inline double log10 (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    int exponent = static_cast<int> ((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
    double m;
    std::memcpy (&m, &bits, sizeof (m));
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++exponent;
    }

    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double series = 1.0 / 21.0;
    series = series * t2 + 1.0 / 19.0;
    series = series * t2 + 1.0 / 17.0;
    series = series * t2 + 1.0 / 15.0;
    series = series * t2 + 1.0 / 13.0;
    series = series * t2 + 1.0 / 11.0;
    series = series * t2 + 1.0 / 9.0;
    series = series * t2 + 1.0 / 7.0;
    series = series * t2 + 1.0 / 5.0;
    series = series * t2 + 1.0 / 3.0;
    series = series * t2 + 1.0;
    const double lnMantissa = 2.0 * t * series;

    constexpr double log10Of2 = 0.30102999566398119521;
    constexpr double log10OfE = 0.43429448190325182765;
    return exponent * log10Of2 + lnMantissa * log10OfE;
}

/** e^y for y in [-40, 0], to within a few units in the last place: 2^n from the bits times e^r for the
    remainder |r| <= ln 2 / 2 from its Taylor series to the 13th power. */
inline double expOfNonPositive (double y) noexcept
{
    constexpr double log2OfE = 1.4426950408889634074;
    constexpr double ln2High = 0.693147180369123816490; // ln 2 split so that n · ln2High is exact
    constexpr double ln2Low = 1.90821492927058770002e-10;

    const auto n = static_cast<int> (y * log2OfE - 0.5); // rounds to the nearest: truncation of a value < 0
    const double r = (y - n * ln2High) - n * ln2Low;

    double series = 1.0 / 6227020800.0;
    series = series * r + 1.0 / 479001600.0;
    series = series * r + 1.0 / 39916800.0;
    series = series * r + 1.0 / 3628800.0;
    series = series * r + 1.0 / 362880.0;
    series = series * r + 1.0 / 40320.0;
    series = series * r + 1.0 / 5040.0;
    series = series * r + 1.0 / 720.0;
    series = series * r + 1.0 / 120.0;
    series = series * r + 1.0 / 24.0;
    series = series * r + 1.0 / 6.0;
    series = series * r + 0.5;
    series = series * r + 1.0;
    series = series * r + 1.0;

    const auto scale = static_cast<std::uint64_t> (n + 1023) << 52;
    double power;
    std::memcpy (&power, &scale, sizeof (power));
    return series * power;
}

/** tanh of u >= 0, to within about 1e-16: (1 − e^(−2u)) / (1 + e^(−2u)); 1 from u = 20 on. */
inline double tanhOfNonNegative (double u) noexcept
{
    if (u >= 20.0)
        return 1.0;
    const double e = expOfNonPositive (-2.0 * u);
    return (1.0 - e) / (1.0 + e);
}
} // namespace kelto::dsp::fastmath
