// Preset files as a user may receive them: whatever the file holds, reading it gives either nothing
// or a state tree, and loading that leaves every parameter finite and in range. The loaded state
// then saves and restores byte for byte, and writing it as a preset and loading that file again
// gives the same parameters (to within float rounding).
#include "FuzzChecks.h"
#include "InstancePicture.h"
#include "plugin/PresetFiles.h"
#include "plugin/StateEncoding.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<float> parameterValues (kelto::KeltoProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

struct Fixture
{
    Fixture()
    {
        folder.createDirectory();
        kelto::presetFiles::setFolderForTesting (folder);
    }

    ~Fixture()
    {
        kelto::presetFiles::setFolderForTesting ({});
        folder.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // One instance for every input, returned after each to the picture of the fresh instance.
    kelto::KeltoProcessor processor;
    zarvo::fuzz::ParameterCheck parameters { processor, processor.getParameterTree() };
    zarvo::fuzz::InstancePicture fresh { processor };
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("zarvo-preset-fuzz-" + juce::String (::getpid()));
    const juce::File input = folder.getChildFile ("input.kelto");
    const juce::File saved = folder.getChildFile ("saved.kelto");
};

Fixture* fixture = nullptr;

/** False when the file did not read as a preset, which then must not have touched the instance. */
bool run (const std::uint8_t* data, std::size_t size)
{
    using zarvo::fuzz::require;
    auto& f = *fixture;
    require (f.input.replaceWithData (data, size), "cannot write the input file");

    const auto state = kelto::presetFiles::read (f.input);
    if (!state.isValid())
        return false;
    require (state.hasType (kelto::stateEncoding::kStateType), "a preset read as another tree type");

    auto& processor = f.processor;
    require (processor.loadPreset (f.input), "a preset that reads does not load");
    f.parameters.run ("after loading the preset");
    zarvo::fuzz::checkStateRoundTrip (processor, f.parameters);

    const auto loaded = parameterValues (processor);
    require (kelto::presetFiles::write (processor.getParameterTree().copyState(), f.saved),
             "cannot write the loaded state as a preset");
    zarvo::fuzz::restoreDefaults (processor);
    require (processor.loadPreset (f.saved), "a written preset does not load");
    // The tree stores plain values: loading one into a parameter that holds another normalises it
    // again, which for the logarithmic ranges may move the last bits of the normalised value.
    const auto reloaded = parameterValues (processor);
    for (size_t i = 0; i < loaded.size(); ++i)
        if (std::abs (reloaded[i] - loaded[i]) > 1.0e-6f)
            zarvo::fuzz::fail ("a written preset loads other parameters",
                               processor.getParameters()[static_cast<int> (i)]->getName (64) + ": "
                                   + juce::String (loaded[i]) + " became " + juce::String (reloaded[i]));
    return true;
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
    auto& f = *fixture;
    if (run (data, size))
    {
        f.saved.deleteFile();
        f.fresh.restore();
        f.fresh.require ("after the reset");
    }
    else
    {
        f.fresh.require ("after a file that did not read");
    }
    return 0;
}
