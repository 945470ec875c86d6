#include "Arguments.h"
#include "Commands.h"
#include "DemoMix.h"
#include "HostSimulator.h"
#include "WavFile.h"

#include <cstdio>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq demo [DIR]

Builds an eight-second demo mix in code, runs it through the plug-in with a typical mix-bus
setting and writes demo-mix.wav (input) and demo-mix-eq.wav (output) into DIR (default
./zarvo-demo). Prints the setting and how the level changed around each band.
)";

struct DemoBand
{
    int type;
    double frequency, gain, q;
    const char* purpose;
};

// Low Cut, Bell, High Shelf and a gentle Bell: clean the rumble, take out the pad's boxiness,
// open the top.
const DemoBand demoBands[] = {
    { 3, 30.0, 0.0, 0.707, "remove sub rumble" },
    { 0, 300.0, -5.0, 1.4, "take the boxiness out of the pad" },
    { 0, 2500.0, 2.0, 0.8, "bring the pad's body forward" },
    { 2, 9000.0, 3.0, 0.707, "open the top" },
};
} // namespace

int runDemo (const std::vector<std::string>& words)
{
    Arguments arguments (words);
    if (arguments.wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    std::vector<std::string> positionals;
    if (!arguments.takePositionals (positionals, 0, 1))
        return reportError (arguments.error());

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (
        positionals.empty() ? juce::String ("zarvo-demo") : juce::String (positionals[0]));
    if (!folder.isDirectory() && !folder.createDirectory())
        return reportError ("cannot create folder " + folder.getFullPathName().toStdString());

    constexpr double sampleRate = 48000.0;
    const auto mix = makeDemoMix (sampleRate, 8.0);

    kelto::KeltoProcessor processor;
    HostSimulator host (processor);
    host.setMainChannels (2);

    const auto& typeNames = kelto::filterTypeNames();
    std::printf ("Zarvo EQ demo: 8 s stereo mix at 48 kHz (kick, bass, pad, hats)\n");
    for (const auto& band : demoBands)
    {
        const int slot = processor.addBand (band.type, band.frequency, band.gain, band.q);
        std::printf ("  band %d: %-10s %7.0f Hz %+5.1f dB  Q %.2f   %s\n", slot + 1,
                     typeNames[band.type].toRawUTF8(), band.frequency, band.gain, band.q, band.purpose);
    }

    RenderOptions options;
    options.progressLabel = "demo";
    const auto result = host.render (mix, sampleRate, options);

    std::string error;
    const auto inFile = folder.getChildFile ("demo-mix.wav");
    const auto outFile = folder.getChildFile ("demo-mix-eq.wav");
    if (!writeWav (inFile, mix, sampleRate, error) || !writeWav (outFile, result.output, sampleRate, error))
        return reportError (error);

    std::printf ("  rendered %d blocks of %d offline, latency %d samples\n", result.blocks, options.blockSize,
                 result.latency);
    std::printf ("  level change around each band:\n");
    for (const auto& band : demoBands)
    {
        const double frequency = band.type == 3 ? band.frequency * 0.7 : band.frequency;
        std::printf ("    %7.0f Hz  %+6.2f dB\n", frequency,
                     bandLevelDb (result.output, sampleRate, frequency) - bandLevelDb (mix, sampleRate, frequency));
    }
    std::printf ("  input:  %s\n  output: %s\n", inFile.getFullPathName().toRawUTF8(),
                 outFile.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace zarvo::cli
