#include "FuzzChecks.h"

#include "plugin/StateEncoding.h"

#include <cstdio>
#include <cstdlib>

namespace zarvo::fuzz
{
juce::String describeDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto* x = static_cast<const char*> (a.getData());
    const auto* y = static_cast<const char*> (b.getData());
    const auto shorter = juce::jmin (a.getSize(), b.getSize());

    // Past the header, whose length field differs whenever the texts do.
    size_t at = juce::jmin (shorter, size_t { 8 });
    while (at < shorter && x[at] == y[at])
        ++at;

    const auto from = at > 40 ? at - 40 : 0;
    const auto excerpt = [&] (const char* bytes, size_t size)
    {
        const auto to = juce::jmin (size, at + 80);
        return juce::String::fromUTF8 (bytes + from, static_cast<int> (to - from)).quoted();
    };
    return "sizes " + juce::String (a.getSize()) + " and " + juce::String (b.getSize()) + ", first difference at byte "
           + juce::String (at) + ":\n  " + excerpt (x, a.getSize()) + "\n  " + excerpt (y, b.getSize());
}

void fail (const char* message, const juce::String& detail)
{
    std::fprintf (stderr, "\n*** fuzz invariant violated: %s\n", message);
    if (detail.isNotEmpty())
        std::fprintf (stderr, "    %s\n", detail.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

void isolateFromTheMachine()
{
    // A path that can never be a folder: the host log stays off whatever the user's home holds.
    setenv ("KELTO_HOSTLOG", "/dev/null/zarvo-hostlog", 1);
    // Instances that are not handed a bus stay off the link, so a fuzzing process never appears in
    // a running session.
    setenv ("KELTO_LINK", "0", 1);
    for (const char* name : { "KELTO_LINK_NAME", "KELTO_MIX", "KELTO_OVERLAY", "KELTO_DEBUG", "KELTO_LEAD_MIRROR" })
        unsetenv (name);
}

void checkStateProperties (const kelto::KeltoProcessor& processor, const char* when)
{
    const int band = processor.getSelectedBand();
    if (band < -2 || band >= kelto::kNumBands)
        fail ("selected band out of range", juce::String (band) + " " + when);

    const auto name = processor.getUserTrackName();
    if (name.length() > 63 || name != name.trim())
        fail ("track name not trimmed to at most 63 characters", name.quoted() + " " + when);
}

void checkStateRoundTrip (kelto::KeltoProcessor& processor, const ParameterCheck& parameters)
{
    juce::MemoryBlock first;
    processor.getStateInformation (first);
    const auto xml = kelto::stateEncoding::decodeBlob (first.getData(), static_cast<int> (first.getSize()));
    require (xml != nullptr && kelto::stateEncoding::isStateXml (*xml), "a saved state does not decode");

    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    parameters.run ("after restoring a saved state");
    checkStateProperties (processor, "after restoring a saved state");

    juce::MemoryBlock second;
    processor.getStateInformation (second);
    if (first != second)
        fail ("saving a restored state changed it", describeDifference (first, second));
}

bool hasDefaultParameters (kelto::KeltoProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getValue() != parameter->getDefaultValue())
            return false;
    return true;
}

void restoreDefaults (kelto::KeltoProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getValue() != parameter->getDefaultValue())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    for (int band = 0; band < kelto::kNumBands; ++band)
        processor.setSoloFlag (band, false);
    processor.setSelectedBand (-1);
    processor.setTrackName ({});
    processor.setMakeRoomSource ({});
    processor.setMixOpen (false);
    processor.setOverlayOn (false);
}

void runHousekeeping (kelto::KeltoProcessor& processor)
{
    // The processor keeps its timer base private. A C-style cast is the one conversion the language
    // allows to an inaccessible base; the call then reaches the processor's own override.
    auto& timer = (juce::Timer&) processor;
    timer.timerCallback();
}
} // namespace zarvo::fuzz
