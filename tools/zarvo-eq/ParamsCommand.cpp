/*
 * Lists the processor's parameters as tab-separated lines for other programs to read. runParams
 * builds a processor just to ask it, walks its parameter list in order and lets describe supply
 * the type and range columns.
 */
#include "Arguments.h"
#include "Commands.h"

#include "plugin/KeltoProcessor.h"

#include <cstdio>

namespace zarvo::cli
{
namespace
{
const char* const help = R"(usage: zarvo-eq params

Prints one tab-separated line per parameter in host order:
index, ID, name, type, range, default (plain value), label, the default's value text.
)";

struct Description
{
    juce::String type, range;
};

// Choice and switch are tested first, since they are ranged parameters too and would otherwise be
// shown as "float".
Description describe (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return { "choice", choice->choices.joinIntoString ("|") };

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return { "switch", "0|1" };

    const auto& range = parameter.getNormalisableRange();
    // A range counts as logarithmic when its halfway position lies below the arithmetic middle by
    // more than a thousandth of the span. For 20 to 20000 on a log scale that is about 632 against
    // 10010; a linear range meets its middle and stays unmarked.
    const bool isLog = range.convertFrom0to1 (0.5f) < 0.5f * (range.start + range.end) - 1.0e-3f * (range.end - range.start);
    return { "float", juce::String (range.start) + ".." + juce::String (range.end) + (isLog ? " log" : "") };
}
} // namespace

int runParams (const std::vector<std::string>& words)
{
    Arguments arguments (words);
    if (arguments.wantsHelp())
    {
        std::fputs (help, stdout);
        return 0;
    }

    std::vector<std::string> none;
    if (!arguments.takePositionals (none, 0, 0))
        return reportError (arguments.error());

    kelto::KeltoProcessor processor;
    const auto& list = processor.getParameters();
    for (int index = 0; index < list.size(); ++index)
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (list[index]);
        // The printed index is the position in the full list, so a skipped parameter leaves a gap
        // and does not shift the others.
        if (parameter == nullptr)
            continue;

        const auto description = describe (*parameter);
        // The default comes normalised: getText needs it in that form, while the default column
        // shows the converted plain value.
        const float defaultNormalised = parameter->getDefaultValue();
        const float defaultPlain = parameter->convertFrom0to1 (defaultNormalised);
        std::printf ("%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", index, parameter->paramID.toRawUTF8(),
                     parameter->getName (256).toRawUTF8(), description.type.toRawUTF8(), description.range.toRawUTF8(),
                     juce::String (defaultPlain).toRawUTF8(), parameter->getLabel().toRawUTF8(),
                     parameter->getText (defaultNormalised, 256).toRawUTF8());
    }
    return 0;
}
} // namespace zarvo::cli
