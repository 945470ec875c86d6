/*
 * Looks up the band and global parameters by ID at construction, then builds plain settings
 * records from the stored atomics on demand. The read methods go through band() or global(), so a
 * non-finite value is already the default before it is scaled, compared or rounded. The values are
 * loaded one by one, so a record can mix values from before and after a change made meanwhile.
 */
#include "ParameterPointers.h"

namespace kelto
{
ParameterPointers::ParameterPointers (juce::AudioProcessorValueTreeState& state)
{
    // The spec table must keep the order of the BandParameter enum, because band() uses the enum
    // value as the index k filled here.
    for (int b = 0; b < kNumBands; ++b)
        for (int k = 0; k < kParametersPerBand; ++k)
            bands[b][k] = state.getRawParameterValue (bandParameterId (b, bandParameterSpecs()[static_cast<size_t> (k)].id));

    // Stops after mrHi; global() has no pointer for a later enum value and would read past the
    // array.
    for (int g = 0; g < kNumAudioGlobals; ++g)
        globals[g] = state.getRawParameterValue (globalParameterSpecs()[static_cast<size_t> (g)].id);

    for (const auto& row : bands)
        for (const auto* pointer : row)
            jassertquiet (pointer != nullptr);
}

dsp::BandSettings ParameterPointers::readBand (int b, bool solo) const noexcept
{
    float raw[kParametersPerBand];
    for (int k = 0; k < kParametersPerBand; ++k)
        raw[k] = band (b, static_cast<BandParameter> (k));

    return makeBandSettings (raw, solo);
}

dsp::GlobalSettings ParameterPointers::readGlobal() const noexcept
{
    dsp::GlobalSettings settings;
    settings.outGainDb = global (outGain);
    // The parameter is a percentage: 50 becomes a factor of 0.5.
    settings.gainScale = global (gainScale) * 0.01;
    settings.autoGain = isOn (autoGain);
    settings.invertPolarity = isOn (phaseInv);
    settings.delta = isOn (delta);
    return settings;
}

dsp::MakeRoomSettings ParameterPointers::readMakeRoom (bool useLinkSource, int extraDelay) const noexcept
{
    dsp::MakeRoomSettings settings;
    settings.on = isOn (mrOn);
    settings.useLinkSource = useLinkSource;
    settings.extraDelay = extraDelay;
    settings.depthDb = global (mrDepth);
    settings.sensitivityDb = global (mrSense);
    settings.attackMs = global (mrAttack);
    settings.releaseMs = global (mrRelease);
    settings.lowHz = global (mrLo);
    settings.highHz = global (mrHi);
    return settings;
}

int ParameterPointers::oversamplingIndex() const noexcept
{
    // Rounding comes first, so 1.6 gives 2; the clamp then turns 3 into 2.
    return juce::jlimit (0, 2, juce::roundToInt (global (oversample)));
}
} // namespace kelto
