#pragma once

namespace kelto::ui
{
/** Where the graph's own spectra come from: rows 0 pre (input), 1 post (output), 2 sidechain.
    The editor's graph reads the viewed EQ's analyser through ViewSpectra; a picture of a rendered
    file gives spectra averaged over the file instead. */
class SpectrumSource
{
public:
    static constexpr int kRows = 3;
    static constexpr int kPreRow = 0, kPostRow = 1, kSidechainRow = 2;

    virtual ~SpectrumSource() = default;

    /** The row has something to show (any level above -100 dB). */
    virtual bool hasSignal (int row) const = 0;

    /** The row's level in dB over the frequency range [lowHz, highHz]. */
    virtual float levelAt (int row, double lowHz, double highHz) const = 0;

    /** The rate the spectra were analysed at; nothing is drawn above half of it. */
    virtual double sampleRate() const = 0;
};
} // namespace kelto::ui
