/*
 * Pairs a parameter tree built from createParameterLayout() with one atomic solo flag per band,
 * kept outside that tree.
 */
#include "RemoteEq.h"

namespace kelto::view
{
RemoteEq::RemoteEq()
    : juce::AudioProcessor (BusesProperties()),
      parameters (*this, nullptr, "RemoteEq", createParameterLayout())
{
    clearSoloFlags();
}

RemoteEq::~RemoteEq() = default;

bool RemoteEq::getSoloFlag (int band) const noexcept
{
    // The range check comes first, so band -1 reads as not soloed without indexing the array.
    return band >= 0 && band < kNumBands && soloFlags[static_cast<size_t> (band)].load() != 0;
}

void RemoteEq::setSoloFlag (int band, bool on) noexcept
{
    if (band >= 0 && band < kNumBands)
        soloFlags[static_cast<size_t> (band)].store (on ? 1 : 0);
}

void RemoteEq::clearSoloFlags() noexcept
{
    // Flags clear one by one, so a concurrent reader can see a mix.
    for (auto& flag : soloFlags)
        flag.store (0);
}
} // namespace kelto::view
