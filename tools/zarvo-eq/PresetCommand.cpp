/*
 * Saves a preset from command-line values or lists the saved ones. runPreset takes the first word
 * as the subcommand and passes the rest to savePreset or listPresets as Arguments. Saving sets up
 * a fresh processor with the assignments and lets it write its own state, so the preset contains
 * every parameter not named at its default.
 */
#include "Arguments.h"
#include "Commands.h"
#include "ParameterAssignment.h"

#include "plugin/PresetFiles.h"

#include <cstdio>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq preset save NAME [--set ID=VALUE]...
       zarvo-eq preset list

save   writes a preset with the given parameters (the rest at their defaults) into the preset
       folder, replacing a preset of the same name, and prints its path
list   prints the presets in the preset folder, one path a line (or that there are none)

The preset folder is Zarvo/EQ/Presets in your documents folder: $XDG_DOCUMENTS_DIR when it is
set to an absolute path, else the XDG_DOCUMENTS_DIR line of ~/.config/user-dirs.dirs, else
~/Documents.
)";

int savePreset (Arguments& arguments)
{
    std::vector<std::string> sets, name;
    // --set may be repeated, and exactly one name must remain: none or two end in the error.
    if (!arguments.takeOption ("--set", sets, true) || !arguments.takePositionals (name, 1, 1))
        return reportError (arguments.error());

    kelto::KeltoProcessor processor;
    std::vector<ParameterAssignment> assignments;
    std::string error;
    // All assignments are checked before the first is applied, so a bad one ends the command with
    // no preset written.
    if (!parseAssignments (sets, processor, assignments, error))
        return reportError (error);
    applyAssignments (assignments, processor);
    // Warnings do not stop the save. They must follow applyAssignments, since a band's switch may
    // itself be among the values just set.
    for (const auto& warning : unusedBandWarnings (assignments, processor))
        reportWarning (warning);

    if (!processor.savePreset (juce::String (name[0])))
        return reportError ("cannot save preset \"" + name[0] + "\" in " +
                            kelto::KeltoProcessor::presetsFolder().getFullPathName().toStdString());

    // The path is derived from the name again for printing. It goes to stdout alone, with warnings
    // on stderr, so a script can take it as it is.
    const auto file = kelto::presetFiles::fileFor (juce::String (name[0]));
    std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    return 0;
}

int listPresets (Arguments& arguments)
{
    std::vector<std::string> none;
    if (!arguments.takePositionals (none, 0, 0))
        return reportError (arguments.error());

    const auto presets = kelto::KeltoProcessor::listPresets();
    // An empty folder is not an error: the message goes to stdout and the status is 0.
    if (presets.isEmpty())
        std::printf ("no presets in %s\n", kelto::KeltoProcessor::presetsFolder().getFullPathName().toRawUTF8());
    for (const auto& file : presets)
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int runPreset (const std::vector<std::string>& words)
{
    // Testing for an empty list first protects words[0] here and words.begin() + 1 below. A
    // missing subcommand prints the help to stderr with status 2, a request for it to stdout with
    // 0.
    if (words.empty() || words[0] == "--help" || words[0] == "-h")
    {
        std::fputs (help, words.empty() ? stderr : stdout);
        return words.empty() ? 2 : 0;
    }

    Arguments arguments (std::vector<std::string> (words.begin() + 1, words.end()));
    // Catches help asked for after the subcommand, as in "preset save --help", before the name is
    // required.
    if (arguments.wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    if (words[0] == "save")
        return savePreset (arguments);
    if (words[0] == "list")
        return listPresets (arguments);
    return reportError ("unknown preset command \"" + words[0] + "\" (save or list)");
}
} // namespace zarvo::cli
