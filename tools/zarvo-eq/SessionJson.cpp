/*
 * Turns the live slots of a link bus into one JSON text. The constructor builds a processor just
 * for its parameter list and hashes that list. describe then walks the slots, describeSlot reads
 * each one's info, status and parameter block, and describeParameters uses the kept list to name
 * and scale the raw values. Status and parameters are separate reads; when one fails, its keys are
 * left out.
 */
#include "SessionJson.h"

#include "plugin/KeltoProcessor.h"
#include "plugin/ParameterLayout.h"
#include "platform/LinkClock.h"

#include <cstdlib>
#include <optional>

namespace zarvo::cli
{
namespace
{
// An instance made only for its parameter list must not join the session it is looking at.
std::unique_ptr<juce::AudioProcessor> makeUnlinkedProcessor()
{
    // Copied into a string, since the setenv below may overwrite or free the storage getenv points
    // to. An empty optional records that the variable was unset, so that it is removed again
    // afterwards.
    std::optional<std::string> saved;
    if (const char* value = std::getenv ("KELTO_LINK"))
        saved = value;

    ::setenv ("KELTO_LINK", "0", 1);
    auto processor = std::make_unique<kelto::KeltoProcessor>();
    if (saved)
        ::setenv ("KELTO_LINK", saved->c_str(), 1);
    else
        ::unsetenv ("KELTO_LINK");
    return processor;
}

juce::String colourText (std::uint32_t colour)
{
    // The mask drops the top byte and the padding restores leading zeros: 0xff00ff80 becomes ff80
    // and then #00ff80.
    return "#" + juce::String::toHexString ((int) (colour & 0xffffffu)).paddedLeft ('0', 6);
}
} // namespace

// layoutHash is computed from *layout, so layout has to stay declared before it in the class.
SessionJson::SessionJson() : layout (makeUnlinkedProcessor()), layoutHash (kelto::parameterLayoutHash (*layout)) {}

SessionJson::~SessionJson() = default;

std::string SessionJson::describe (kelto::link::LinkBus& bus) const
{
    juce::Array<juce::var> instances;
    for (const auto& info : bus.listLiveSlots (kelto::platform::linkClockMicros()))
        instances.add (describeSlot (bus, info));

    // The var built from this object below holds a counted reference and frees it, so there is no
    // delete here.
    auto* session = new juce::DynamicObject();
    session->setProperty ("link", juce::String (bus.regionName()));
    session->setProperty ("instances", instances);
    return juce::JSON::toString (juce::var (session), false).toStdString() + "\n";
}

juce::var SessionJson::describeSlot (kelto::link::LinkBus& bus, const kelto::link::SlotInfo& info) const
{
    auto* slot = new juce::DynamicObject();
    slot->setProperty ("slot", info.slot);
    slot->setProperty ("pid", info.processId);
    slot->setProperty ("track", info.name);
    slot->setProperty ("colour", colourText (info.colour));
    slot->setProperty ("nameFromHost", (info.flags & kelto::link::kFlagNameFromHost) != 0);
    slot->setProperty ("editorOpen", (info.flags & kelto::link::kFlagEditorOpen) != 0);
    slot->setProperty ("bypassed", (info.flags & kelto::link::kFlagBypassed) != 0);
    slot->setProperty ("active", info.active);
    slot->setProperty ("heartbeatAgeMs", (double) info.heartbeatAgeMicros / 1000.0);
    slot->setProperty ("makeRoomSource", bus.slotMakeRoomSource (info.slot));

    kelto::link::StatusBlock status {};
    if (bus.readStatus (info.slot, status))
    {
        // Published by the audio thread after every block: a rising value means audio is running.
        slot->setProperty ("statusPublishedAt", (juce::int64) status.publishedAt);
        slot->setProperty ("latency", status.reportedLatency);
        slot->setProperty ("sampleRate", (double) status.hostSampleRate);
    }

    kelto::link::ParameterBlock parameters {};
    if (bus.readParameters (info.slot, parameters))
        slot->setProperty ("parameters", describeParameters (parameters));
    return juce::var (slot);
}

juce::var SessionJson::describeParameters (const kelto::link::ParameterBlock& block) const
{
    // Another build's list cannot be read by this one's IDs.
    if (block.layoutHash != layoutHash)
        return {};

    auto* values = new juce::DynamicObject();
    const auto& list = layout->getParameters();
    // The smallest of the three limits keeps the index inside both the published values and this
    // build's list, whatever count the block carries.
    const int count = juce::jmin (block.count, list.size(), kelto::link::kMaxParameters);
    for (int index = 0; index < count; ++index)
        if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (list[index]))
            values->setProperty (parameter->paramID, (double) parameter->convertFrom0to1 (block.values[index]));
    return juce::var (values);
}
} // namespace zarvo::cli
