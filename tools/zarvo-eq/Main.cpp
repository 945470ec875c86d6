/*
 * Turns the command line into one call of a command function and returns its result as the exit
 * status. main installs the signal handling first, answers usage, version and help requests
 * itself, and looks other names up in the commands table. A command that is found runs inside a
 * JUCE initialiser and receives only the words after its name. Failures go through reportError,
 * which also decides between an ordinary error and an interruption.
 */
#include "Commands.h"
#include "Interruption.h"

#include "plugin/BuildInfo.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>

namespace
{
const char* const usage = R"(usage: zarvo-eq COMMAND [ARGS]...

Runs audio through the Zarvo EQ plug-in the way a host does.

commands:
  render IN OUT [--set ID=VALUE]... [--format FORMAT] [--block N] [--latency trim|keep]
                [--realtime] [--sidechain SC] [--state FILE] [--preset FILE] [--save-state FILE]
                [--curve OUT.png [--curve-size WxH]]
      process an audio file (WAV, AIFF, FLAC, Ogg, ...; "-" for the standard input or output)
  session --track NAME=IN... --out DIR [--set NAME:ID=VALUE]... [--source NAME=SOURCE]...
                [--block N] [--screenshot DIR [--screenshot-scale S]]
      render several tracks as one session (Make Room across tracks)
  params
      list every parameter in host order
  preset save NAME [--set ID=VALUE]...
      write a preset into the preset folder
  preset list
      list the preset folder
  link [--watch] [--json]
      list the live instances on this machine's session link
  screenshot OUT.png [--set ID=VALUE]... [--state FILE] [--preset FILE]
                [--select BAND|makeroom] [--size WxH] [--scale S] [--play SECONDS] [--dock]
      a picture of the editor after playing the demo mix through it (no display needed)
  demo [DIR]
      build a demo mix, equalise it and write the files into DIR (default ./zarvo-demo)
  help [COMMAND]
      this text, or the details of a command (the same as zarvo-eq COMMAND --help)

options:
  --help, -h     this text
  --version      the version and the commit it was built from
)";

struct Command
{
    const char* name;
    // Gets the words after the command's name and returns the exit status of the process.
    int (*run) (const std::vector<std::string>&);
};

// The one place that ties a name to its function: both the direct call and "help COMMAND" search
// it. The usage text is kept separately and must be changed along with it.
const Command commands[] = {
    { "render", zarvo::cli::runRender },
    { "params", zarvo::cli::runParams },
    { "demo", zarvo::cli::runDemo },
    { "preset", zarvo::cli::runPreset },
    { "link", zarvo::cli::runLink },
    { "session", zarvo::cli::runSession },
    { "screenshot", zarvo::cli::runScreenshot },
};

// Compares whole names, case included, so an abbreviation is not found. Returns null for an
// unknown name; otherwise the pointer refers to the static table and stays valid.
const Command* find (const char* name)
{
    for (const auto& command : commands)
        if (std::strcmp (name, command.name) == 0)
            return &command;
    return nullptr;
}

// Usage, --version and unknown names never come through here, so they are answered without
// starting JUCE. The initialiser lives until command.run has returned, so the command must be done
// with its JUCE objects by then.
int run (const Command& command, const std::vector<std::string>& words)
{
    // The message thread of this process: processor timers run on it while audio renders.
    juce::ScopedJuceInitialiser_GUI juce;
    return command.run (words);
}

bool isHelp (const char* word)
{
    return std::strcmp (word, "--help") == 0 || std::strcmp (word, "-h") == 0 ||
           std::strcmp (word, "help") == 0;
}
} // namespace

namespace zarvo::cli
{
// A write cut short by a signal comes back to a command as a plain failure. Checking for the
// signal first gives it the interruption's line and status, for example 130 for SIGINT (128 + 2),
// instead of an error message and 2.
int reportError (const std::string& message)
{
    if (Interruption::requested())
        return Interruption::report();

    std::fprintf (stderr, "zarvo-eq: %s\n", message.c_str());
    return 2;
}

void reportWarning (const std::string& message)
{
    std::fprintf (stderr, "zarvo-eq: warning: %s\n", message.c_str());
}
} // namespace zarvo::cli

int main (int argc, char** argv)
{
    // Before any thread starts: every thread inherits the blocked signals.
    zarvo::cli::Interruption::install();

    // Usage that nobody asked for is an error: it goes to stderr with status 2, while a help
    // request below prints the same text to stdout with status 0.
    if (argc < 2)
    {
        std::fputs (usage, stderr);
        return 2;
    }

    if (std::strcmp (argv[1], "--version") == 0)
    {
        const auto build = kelto::buildInfo();
        std::printf ("zarvo-eq %s (commit %s)\n", build.version, build.commit);
        return 0;
    }

    if (isHelp (argv[1]))
    {
        // "help help" is the general text, as the help's own details.
        if (argc == 2 || isHelp (argv[2]))
        {
            std::fputs (usage, stdout);
            return 0;
        }
        // The command prints its own details, so "help link" and "link --help" take the same path.
        if (const auto* command = find (argv[2]))
            return run (*command, {"--help"});
        return zarvo::cli::reportError (std::string ("unknown command \"") + argv[2] +
                                        "\" (see zarvo-eq help)");
    }

    // With no further words both iterators are equal and the command gets an empty vector.
    if (const auto* command = find (argv[1]))
        return run (*command, std::vector<std::string> (argv + 2, argv + argc));

    return zarvo::cli::reportError (std::string ("unknown command \"") + argv[1] + "\" (see zarvo-eq help)");
}
