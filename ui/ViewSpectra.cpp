/*
 * Answers each query from the remote track's mirrored data or from the own analyser, asking the
 * view anew on every call, so no state is kept here.
 */
#include "ViewSpectra.h"

#include "SpectrumColumns.h"

namespace kelto::ui
{
bool ViewSpectra::hasSignal (int row) const
{
    // Only this query checks the row; levelAt passes it on unchecked.
    if (row < 0 || row >= kRows)
        return false;
    if (view.isRemote())
        return view.mirroredHasSignal (row);
    return view.getProcessor().getAnalyzer().hasSignal (row);
}

float ViewSpectra::levelAt (int row, double lowHz, double highHz) const
{
    if (view.isRemote())
        return SpectrumColumns::logSpectrumLevel (view.mirroredSpectrum (row).data(), lowHz, highHz);
    return view.getProcessor().getAnalyzer().levelAt (row, lowHz, highHz);
}

double ViewSpectra::sampleRate() const
{
    return view.analyserSampleRate();
}
} // namespace kelto::ui
