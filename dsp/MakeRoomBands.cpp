/*
 * Splits the spectrum into bands and prepares the tables that carry power from FFT bins to bands
 * and place display points between them. allocate comes first, because build limits its FFT order
 * to the allocated one. build places the centres, derives the weights, the spreading and the bin
 * positions from them, then zeroes the range weights, so setRange has to follow it. sumIntoBands
 * only reads the finished tables and writes to the caller's buffers.
 */
#include "MakeRoomBands.h"
#include "ProcessorFeatures.h"
#include "SimdPair.h"

#include <algorithm>
#include <cmath>

namespace kelto::dsp
{
namespace
{
constexpr int kLowestOrder = 11;
constexpr int kHighestOrder = 15;

/** Half an equivalent rectangular bandwidth at f, in Hz. */
double halfErb (double frequency) noexcept
{
    return 0.0539695 * frequency + 12.35;
}

/** The B-weighting curve, linear: the loudness weight of a band. */
double bWeighting (double f) noexcept
{
    const double f2 = f * f;
    const double k2 = 12194.0 * 12194.0;
    return k2 * f2 * f / ((f2 + 20.6 * 20.6) * std::sqrt (f2 + 158.5 * 158.5) * (f2 + k2));
}

// Frequency in Bark: 1000 Hz gives about 8.51, of which 8.45 comes from the first term.
double bark (double f) noexcept
{
    const double r = f / 7500.0;
    return 13.0 * std::atan (0.00076 * f) + 3.5 * std::atan (r * r);
}

/** Schroeder's spreading function, linear power, for a target dz Bark above the source. */
double spreadingFactor (double dz) noexcept
{
    // The shift puts the peak at dz = 0, where the factor is about 1. Far above the source it
    // falls by 10 dB per Bark, far below by 25 dB.
    const double x = dz + 0.474;
    return std::pow (10.0, 0.75 * x + 1.581 - 1.75 * std::sqrt (x * x + 1.0));
}

/** 0 to 1 with zero slope at both ends. */
double smoothStep (double x) noexcept
{
    // Meant for x from 0 to 1, which setRange ensures by clamping; past 1 the cubic turns back
    // down.
    return x * x * (3.0 - 2.0 * x);
}
} // namespace

int MakeRoomBands::orderFor (double sampleRate) noexcept
{
    int order = kLowestOrder;
    // One order more per halving keeps the bin width: 48000 Hz stays at 11 and 96000 Hz gets 12,
    // both with bins of 23.4 Hz.
    for (double rate = sampleRate; rate > 50000.0 && order < kHighestOrder; rate /= 2.0)
        ++order;
    return order;
}

double MakeRoomBands::displayFrequency (int q) noexcept
{
    return 30.0 * std::pow (2000.0 / 3.0, q / 63.0);
}

void MakeRoomBands::allocate (int maxOrder)
{
    maxOrder = std::clamp (maxOrder, kLowestOrder, kHighestOrder);
    // The tables only grow; a request for no more than they hold leaves the present layout
    // untouched.
    if (maxOrder <= capacityOrder)
        return;

    // Sized for the largest band count, since the actual one is known only in build, which must
    // not allocate.
    spreading.assign (static_cast<std::size_t> (kMaxBands * kMaxBands), 0.0);
    bins.assign (static_cast<std::size_t> ((1 << maxOrder) / 2 + 1), Position{});
    lowerShare.assign (bins.size(), 0.0);
    upperShare.assign (bins.size(), 0.0);
    capacityOrder = maxOrder;
}

void MakeRoomBands::build (double sampleRate) noexcept
{
    // With a smaller order allocated than the rate asks for, the bins just get wider and still fit
    // the tables.
    fftOrder = std::min (orderFor (sampleRate), capacityOrder);
    const double binWidth = sampleRate / size();

    // Has to run first: the steps below all read the centres and their count.
    layOutCentres (sampleRate, binWidth);
    computeWeights();
    computeSpreading();
    mapBins (binWidth);
    for (int q = 0; q < kDisplayPoints; ++q)
        display[static_cast<std::size_t> (q)] = locate (displayFrequency (q));
    // The old weights belong to bands that may now lie elsewhere.
    std::fill (ranges.begin(), ranges.end(), 0.0);
}

void MakeRoomBands::setRange (double lowHz, double highHz) noexcept
{
    // The floor of 1 Hz keeps the divisions and logarithms below finite for limits of 0 or less.
    const double low = std::max (lowHz, 1.0);
    const double high = std::max (highHz, 1.0);
    for (int b = 0; b < count; ++b)
    {
        const double c = centres[static_cast<std::size_t> (b)];
        // Half way at the limit itself, 0 an eighth of an octave below it and 1 an eighth above: a
        // limit of 80 Hz fades in from 73.4 to 87.2 Hz.
        const double aboveLow = std::clamp (4.0 * std::log2 (c / low) + 0.5, 0.0, 1.0);
        const double belowHigh = std::clamp (4.0 * std::log2 (high / c) + 0.5, 0.0, 1.0);
        ranges[static_cast<std::size_t> (b)] = smoothStep (aboveLow) * smoothStep (belowHigh);
    }
    // The outermost bands only see half a neighbourhood; they are never cut.
    ranges[0] = 0.0;
    ranges[static_cast<std::size_t> (count - 1)] = 0.0;
}

//==============================================================================
void MakeRoomBands::layOutCentres (double sampleRate, double binWidth) noexcept
{
    // The 20 kHz cap rules at 44100 Hz and above; at 32000 Hz the limit is 15040 Hz.
    const double limit = std::min (0.47 * sampleRate, 20000.0);
    count = 0;
    // A step of at least 1.25 bins leaves no gap between neighbouring centres without a bin. At
    // 48000 Hz and order 11 this minimum, 29.3 Hz, rules up to about 314 Hz, and half an ERB from
    // there on.
    for (double c = 1.5 * binWidth; c <= limit && count < kMaxBands;
         c += std::max (halfErb (c), 1.25 * binWidth))
        centres[static_cast<std::size_t> (count++)] = c;
}

void MakeRoomBands::computeWeights() noexcept
{
    const int last = count - 1;
    for (int b = 0; b < count; ++b)
    {
        // Bands wider or narrower than half an ERB gather more or less power; K corrects for that.
        const int below = std::max (b - 1, 0);
        const int above = std::min (b + 1, last);
        const double c = centres[static_cast<std::size_t> (b)];
        // The mean distance to both neighbours, or to the single one at either end. A lone band
        // takes half an ERB, which makes k 1 and the correction 0 dB.
        const double spacing =
            above > below
                ? (centres[static_cast<std::size_t> (above)] - centres[static_cast<std::size_t> (below)]) /
                      (above - below)
                : halfErb (c);
        const double k = spacing / halfErb (c);
        // The 0.17 dB brings the curve to 0 dB at 1 kHz. A band twice as wide as half an ERB has k
        // = 2 and loses 3 dB.
        weights[static_cast<std::size_t> (b)] =
            20.0 * std::log10 (std::max (bWeighting (c), 1e-9)) + 0.17 - 10.0 * std::log10 (k);
    }
}

void MakeRoomBands::computeSpreading() noexcept
{
    for (int target = 0; target < count; ++target)
    {
        const double zTarget = bark (centres[static_cast<std::size_t> (target)]);
        double sum = 0.0;
        for (int source = 0; source < count; ++source)
        {
            // Rows are packed by the present count, not by kMaxBands, which is the stride
            // spreadingFrom uses too.
            double& factor = spreading[static_cast<std::size_t> (source * count + target)];
            factor = spreadingFactor (zTarget - bark (centres[static_cast<std::size_t> (source)]));
            sum += factor;
        }
        // Dividing by the target's sum lets equal power in all bands come out unchanged.
        for (int source = 0; source < count; ++source)
            spreading[static_cast<std::size_t> (source * count + target)] /= sum;
    }
}

void MakeRoomBands::mapBins (double binWidth) noexcept
{
    const int half = size() / 2;
    const double lastCentre = centres[static_cast<std::size_t> (count - 1)];
    highestBin = 1;
    for (int j = 1; j <= half; ++j)
    {
        const double f = j * binWidth;
        bins[static_cast<std::size_t> (j)] = locate (f);
        // Bins above the last centre and the one at N/2 get a position too, but stay out of the
        // band sums.
        if (j < half && f <= lastCentre)
            highestBin = j;
    }

    // Bins rise in frequency, so each band's bins are one run of them.
    int j = firstBin();
    for (int b = 0; b < count; ++b)
    {
        // A band without bins gets the same start as the next one, an empty range.
        bandBinStart[static_cast<std::size_t> (b)] = j;
        while (j <= highestBin && bins[static_cast<std::size_t> (j)].band == b)
        {
            lowerShare[static_cast<std::size_t> (j)] = 1.0 - bins[static_cast<std::size_t> (j)].fraction;
            upperShare[static_cast<std::size_t> (j)] = bins[static_cast<std::size_t> (j)].fraction;
            ++j;
        }
    }
    // The extra entry ends the last band's range, so that b + 1 can be read for it as well.
    bandBinStart[static_cast<std::size_t> (count)] = j;
}

namespace
{
KELTO_DSP_INLINE void multiplySharesLoop (double* __restrict out, const double* __restrict a,
                                          const double* __restrict b, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = a[k] * b[k];
}

KELTO_DSP_TWICE (multiplyShares, void, (double* out, const double* a, const double* b, int n), (out, a, b, n))

/** acc + values[from] + values[from + 1] + ... in that order. */
double addInOrder (double acc, const double* values, int from, int to) noexcept
{
    // Four values per pass, still added from left to right: grouping them otherwise would change
    // the rounding.
    int k = from;
    for (; k + 4 <= to; k += 4)
        acc = acc + values[k] + values[k + 1] + values[k + 2] + values[k + 3];
    for (; k < to; ++k)
        acc += values[k];
    return acc;
}
} // namespace

void MakeRoomBands::sumIntoBands (const double* binPower, double* bandPower, double* shares) const noexcept
{
    // Band b gets the upper shares of band b − 1's bins, then the lower shares of its own. Bins of band b − 1
    // all come before those of band b, so these are the sums adding bin after bin gives. (The last band, with
    // no next one, has upper shares of 0 as well, which add nothing.)
    const int first = firstBin();
    const int end = bandBinStart[static_cast<std::size_t> (count)];
    double* lower = shares;
    // The second half of the scratch buffer; both halves are indexed by bin number, like binPower.
    double* upper = shares + size() / 2 + 1;
    multiplyShares (lower + first, binPower + first, lowerShare.data() + first, end - first);
    multiplyShares (upper + first, binPower + first, upperShare.data() + first, end - first);

    for (int b = 0; b < count; ++b)
    {
        const auto at = static_cast<std::size_t> (b);
        double sum = 0.0;
        if (b > 0)
            sum = addInOrder (sum, upper, bandBinStart[at - 1], bandBinStart[at]);
        bandPower[b] = addInOrder (sum, lower, bandBinStart[at], bandBinStart[at + 1]);
    }
}

MakeRoomBands::Position MakeRoomBands::locate (double frequency) const noexcept
{
    const auto first = centres.begin();
    // Entries past count may be left over from a layout with more bands, so the search stops
    // there.
    const auto end = first + count;
    const int above = static_cast<int> (std::upper_bound (first, end, frequency) - first);

    Position p;
    p.band = std::max (above - 1, 0);
    // Below the first centre and from the last one on, the fraction stays 0, so nothing is
    // extrapolated.
    if (centres[0] < frequency && p.band + 1 < count)
    {
        const double c = centres[static_cast<std::size_t> (p.band)];
        // With centres at 1.5 and 2.75 bin widths, bin 2 gets 0.5 / 1.25 = 0.4: band 0 takes 0.6
        // of its power and band 1 takes 0.4.
        p.fraction = (frequency - c) / (centres[static_cast<std::size_t> (p.band + 1)] - c);
    }
    return p;
}
} // namespace kelto::dsp
