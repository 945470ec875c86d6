#include "Commands.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>

namespace
{
const char* const usage = R"(usage: zarvo-eq COMMAND [ARGS]...

Runs audio through the Zarvo EQ plug-in the way a host does.

commands:
  render IN.wav OUT.wav [--set ID=VALUE]... [--block N] [--latency trim|keep] [--realtime]
                 [--sidechain SC.wav] process a WAV file
                 [--state FILE] [--preset FILE] [--save-state FILE]
  params         list every parameter in host order
  preset save NAME [--set ID=VALUE]...   write a preset into the preset folder
  preset list    list the preset folder
  link [--watch] list the live instances on this machine's session link
  session --track NAME=IN.wav... --out DIR [--set NAME:ID=VALUE]... [--source NAME=SOURCE]...
                 [--screenshot DIR]
                 render several tracks as one session (Make Room across tracks)
  screenshot OUT.png [--set ID=VALUE]... [--state FILE] [--preset FILE] [--select BAND|makeroom]
                 [--size WxH] [--scale S] [--play SECONDS] [--dock]
                 picture of the editor after playing the demo mix through it
  demo [DIR]     build a demo mix, equalise it and write both into DIR (default ./zarvo-demo)

Run zarvo-eq COMMAND --help for the details of a command.
)";

struct Command
{
    const char* name;
    int (*run) (const std::vector<std::string>&);
};

const Command commands[] = {
    { "render", zarvo::cli::runRender },
    { "params", zarvo::cli::runParams },
    { "demo", zarvo::cli::runDemo },
    { "preset", zarvo::cli::runPreset },
    { "link", zarvo::cli::runLink },
    { "session", zarvo::cli::runSession },
    { "screenshot", zarvo::cli::runScreenshot },
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0)
    {
        std::fputs (usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }

    const std::vector<std::string> words (argv + 2, argv + argc);
    for (const auto& command : commands)
    {
        if (std::strcmp (argv[1], command.name) == 0)
        {
            // The message thread of this process: processor timers run on it while audio renders.
            juce::ScopedJuceInitialiser_GUI juce;
            return command.run (words);
        }
    }

    return zarvo::cli::reportError (std::string ("unknown command \"") + argv[1] + "\" (see zarvo-eq --help)");
}
