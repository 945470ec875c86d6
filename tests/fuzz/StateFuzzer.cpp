// The host state blob: whatever a host or a damaged project hands setStateInformation, every
// parameter stays finite and inside its range, the restored properties stay usable, and what the
// instance then saves restores to exactly the same bytes. A blob the instance refuses changes
// nothing.
#include "FuzzChecks.h"
#include "plugin/StateEncoding.h"

#include <climits>
#include <cstdlib>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    kelto::KeltoProcessor processor;
    zarvo::fuzz::ParameterCheck parameters { processor, processor.getParameterTree() };
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zarvo::fuzz::isolateFromTheMachine();
    fixture = new Fixture();
    std::atexit ([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX)
        return 0;

    auto& processor = fixture->processor;
    zarvo::fuzz::restoreDefaults (processor);

    const auto xml = kelto::stateEncoding::decodeBlob (data, static_cast<int> (size));
    const bool usable = xml != nullptr && kelto::stateEncoding::isStateXml (*xml);
    processor.setStateInformation (data, static_cast<int> (size));
    if (!usable)
    {
        zarvo::fuzz::require (zarvo::fuzz::hasDefaultParameters (processor) && processor.getUserTrackName().isEmpty(),
                              "a refused state changed the instance");
        return 0;
    }

    fixture->parameters.run ("after restoring the input");
    zarvo::fuzz::checkStateProperties (processor, "after restoring the input");
    zarvo::fuzz::checkStateRoundTrip (processor, fixture->parameters);
    return 0;
}
