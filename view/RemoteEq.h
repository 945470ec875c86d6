#pragma once

#include "plugin/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace kelto::view
{
/** The local stand-in for another instance's EQ: a processor that never processes audio and exists
    only to own a parameter tree laid out exactly like the real one, so that editor controls attach
    to it as they would to the own processor. EqView keeps it in step with the other instance. */
class RemoteEq : public juce::AudioProcessor
{
public:
    RemoteEq();
    ~RemoteEq() override;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& getParameterTree() const noexcept { return parameters; }

    /** The other instance's solo flags as last mirrored or set here; read by painting code. */
    bool getSoloFlag (int band) const noexcept;
    void setSoloFlag (int band, bool on) noexcept;
    void clearSoloFlags() noexcept;

    //==============================================================================
    const juce::String getName() const override { return "RemoteEq"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::AudioProcessorValueTreeState parameters;
    std::array<std::atomic<std::uint8_t>, kNumBands> soloFlags{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteEq)
};
} // namespace kelto::view
