#pragma once

#include "dsp/BandSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace kelto
{
using dsp::BandSettings;

inline constexpr int kNumBands = 24;
inline constexpr int kParametersPerBand = 15;
inline constexpr int kNumGlobalParameters = 23;
inline constexpr int kNumParameters = kNumBands * kParametersPerBand + kNumGlobalParameters; // 383

/** Which value text a float parameter shows; see ValueText.h. */
enum class ValueTextKind
{
    none,
    frequency,
    signedDecibels,
    plainDecibels,
    q,
    time,
    percent
};

enum class ParameterKind
{
    toggle,
    choice,
    linearFloat,
    logFloat
};

/** One row of the parameter table. Creation, the processor's pointer cache, the command-line
    tool and the tests all read the same rows. */
struct ParameterSpec
{
    const char* id;   // for band rows the suffix, e.g. "freq"
    const char* name; // for band rows the part after "Band N "
    ParameterKind kind;
    float minimum;
    float maximum;
    float defaultValue; // plain value: a choice's index, 0 or 1 for a switch
    const char* label;
    ValueTextKind text;
    const juce::StringArray* (*choices)();
};

/** The 15 parameters of every band, in creation order. */
const std::array<ParameterSpec, kParametersPerBand>& bandParameterSpecs();

/** The global parameters, created after all band parameters, in creation order. */
const std::array<ParameterSpec, kNumGlobalParameters>& globalParameterSpecs();

/** Band parameter suffix positions inside a band's block of 15. */
enum BandParameter
{
    bandUsed,
    bandOn,
    bandType,
    bandFreq,
    bandGain,
    bandQ,
    bandSlope,
    bandChan,
    bandDyn,
    bandDynRange,
    bandDynAuto,
    bandDynThr,
    bandDynAtk,
    bandDynRel,
    bandDynSc
};

/** Global parameter positions after the band block (host index = kNumBands * 15 + position). */
enum GlobalParameter
{
    outGain,
    gainScale,
    autoGain,
    phaseInv,
    bypass,
    delta,
    oversample,
    mrOn,
    mrDepth,
    mrSense,
    mrAttack,
    mrRelease,
    mrLo,
    mrHi,
    anPre,
    anPost,
    anSc,
    anFreeze,
    anSpeed,
    anRes,
    anTilt,
    dbRange,
    showNotes
};

/** A range over [minimum, maximum] whose normalised value moves geometrically; it never snaps. */
juce::NormalisableRange<float> logRange (float minimum, float maximum);

/** "b" + band + "_" + suffix, e.g. b0_freq. */
juce::String bandParameterId (int band, const juce::String& suffix);

/** The ID of the parameter at a host index, e.g. 15 → "b1_used", 360 → "out_gain". */
juce::String parameterIdAt (int hostIndex);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

const juce::StringArray& filterTypeNames();
const juce::StringArray& channelModeNames();
const juce::StringArray& slopeNames();
const juce::StringArray& oversamplingNames();
const juce::StringArray& analyzerSpeedNames();
const juce::StringArray& analyzerResolutionNames();
const juce::StringArray& analyzerTiltNames();
const juce::StringArray& displayRangeNames();
const juce::StringArray& sidechainSourceNames();

/** False for a band outside 0..23 or a slot whose "used" is off. */
bool isBandUsed (const juce::AudioProcessorValueTreeState& state, int band);

/** The record for one band's 15 raw values in suffix order, with the processor's solo flag. */
BandSettings makeBandSettings (const float (&raw)[kParametersPerBand], bool solo) noexcept;

/** One band's raw values as a record; solo is always false here. */
BandSettings readBandSettings (const juce::AudioProcessorValueTreeState& state, int band);

/** Claims the first free slot for a band of the given shape; returns its index or −1 when all 24
    slots are used (then nothing changes). Every change notifies the host. Message thread. */
int addBand (juce::AudioProcessorValueTreeState& state, int type, double frequency, double gain, double q);

/** 32-bit FNV-1a over the parameter IDs in host order, each followed by "|". */
std::uint32_t parameterLayoutHash (const juce::AudioProcessor& processor);
} // namespace kelto
