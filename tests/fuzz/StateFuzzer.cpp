// The host state blob: whatever a host or a damaged project hands setStateInformation, every
// parameter stays finite and inside its range, the restored properties stay usable, and what the
// instance then saves restores to exactly the same bytes. A blob the instance refuses changes
// nothing.
#include "FuzzChecks.h"
#include "InstancePicture.h"
#include "plugin/StateEncoding.h"

#include <climits>
#include <cstdlib>

namespace
{
// One instance serves every input, each starting from the picture of the fresh instance.
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    kelto::KeltoProcessor processor;
    zarvo::fuzz::ParameterCheck parameters { processor, processor.getParameterTree() };
    zarvo::fuzz::InstancePicture fresh { processor };
};

Fixture* fixture = nullptr;

void run (const std::uint8_t* data, std::size_t size)
{
    auto& processor = fixture->processor;
    const auto xml = kelto::stateEncoding::decodeBlob (data, static_cast<int> (size));
    const bool usable = xml != nullptr && kelto::stateEncoding::isStateXml (*xml);
    processor.setStateInformation (data, static_cast<int> (size));
    if (!usable)
    {
        zarvo::fuzz::require (zarvo::fuzz::hasDefaultParameters (processor) && processor.getUserTrackName().isEmpty(),
                              "a refused state changed the instance");
        fixture->fresh.require ("after a refused state");
        return;
    }

    fixture->parameters.run ("after restoring the input");
    zarvo::fuzz::checkStateProperties (processor, "after restoring the input");
    zarvo::fuzz::checkStateRoundTrip (processor, fixture->parameters);

    fixture->fresh.restore();
    fixture->fresh.require ("after the reset");
}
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
    if (size <= INT_MAX)
        run (data, size);
    return 0;
}
