#pragma once

#include <array>
#include <vector>

namespace kelto::dsp
{
/** The frequency layout Make Room analyses in: bands about half an auditory critical band wide, how FFT
    bins and display points fall between them, each band's loudness weight, the spreading of one band's
    level over its neighbours, and how far each band lies inside the low and high limits.

    allocate sizes the tables on the message thread; build and setRange then allocate nothing, so a change of
    rate on the audio thread is safe. */
class MakeRoomBands
{
public:
    static constexpr int kMaxBands = 128;
    static constexpr int kDisplayPoints = 64;

    /** A frequency's place between two band centres: the band at or below it and how far towards the next. */
    struct Position
    {
        int band = 0;
        double fraction = 0.0;
    };

    /** FFT order for a rate: 11, plus one per halving needed to get to 50 kHz or below, at most 15. */
    static int orderFor (double sampleRate) noexcept;

    /** Sizes the bin tables for FFT orders up to maxOrder. */
    void allocate (int maxOrder);
    int allocatedOrder() const noexcept { return capacityOrder; }

    /** Lays the bands out for a rate whose order is allocated; the range weights are all 0 until setRange. */
    void build (double sampleRate) noexcept;

    /** Range weight per band: 1 well inside [lowHz, highHz], rising from 0 within a quarter octave centred
        on each limit; always 0 for the first and the last band. */
    void setRange (double lowHz, double highHz) noexcept;

    int order() const noexcept { return fftOrder; }
    int size() const noexcept { return 1 << fftOrder; }
    int numBands() const noexcept { return count; }
    int firstBin() const noexcept { return 1; }
    int lastBin() const noexcept { return highestBin; }

    double centre (int band) const noexcept { return centres[static_cast<std::size_t> (band)]; }
    double weightDb (int band) const noexcept { return weights[static_cast<std::size_t> (band)]; }
    double range (int band) const noexcept { return ranges[static_cast<std::size_t> (band)]; }

    /** The spreading factors from band source into each target band. The factors into any one target
        sum to 1 over all sources. Kept by source so that spreading a spectrum is a sum of scaled rows. */
    const double* spreadingFrom (int source) const noexcept { return spreading.data() + source * count; }

    /** Where FFT bin j (1 .. N/2) falls. */
    const Position& bin (int j) const noexcept { return bins[static_cast<std::size_t> (j)]; }

    /** The power of bins firstBin .. lastBin (binPower[j]) added up into the bands: each bin's power shared
        between the band at or below it and the next one by its position, the shares of each band added in
        the order of their bins, from 0. binPower holds N/2 + 1 values, shares (scratch) N + 2. */
    void sumIntoBands (const double* binPower, double* bandPower, double* shares) const noexcept;

    /** Where display point q (0 .. 63, 30 Hz to 20 kHz) falls. */
    const Position& displayPoint (int q) const noexcept { return display[static_cast<std::size_t> (q)]; }

    /** Frequency of display point q. */
    static double displayFrequency (int q) noexcept;

private:
    Position locate (double frequency) const noexcept;
    void layOutCentres (double sampleRate, double binWidth) noexcept;
    void computeWeights() noexcept;
    void computeSpreading() noexcept;
    void mapBins (double binWidth) noexcept;

    int capacityOrder = 0;
    int fftOrder = 11;
    int count = 0;
    int highestBin = 0;

    std::array<double, kMaxBands> centres{};
    std::array<double, kMaxBands> weights{};
    std::array<double, kMaxBands> ranges{};
    std::array<Position, kDisplayPoints> display{};
    std::vector<double> spreading; // count × count, one row per source band
    std::vector<Position> bins;    // index 0 unused

    // For sumIntoBands: each band's bins (firstBin .. lastBin only) as a range [from, to), and each bin's
    // shares of its power, 1 − fraction for its band and fraction for the next.
    std::array<int, kMaxBands + 1> bandBinStart{};
    std::vector<double> lowerShare, upperShare;
};
} // namespace kelto::dsp
