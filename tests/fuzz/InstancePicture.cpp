#include "InstancePicture.h"

#include "FuzzChecks.h"
#include "plugin/StateEncoding.h"

namespace zarvo::fuzz
{
namespace
{
juce::MemoryBlock saveState (kelto::KeltoProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::uint32_t soloFlagsOf (const kelto::KeltoProcessor& processor)
{
    std::uint32_t flags = 0;
    for (int band = 0; band < kelto::kNumBands; ++band)
        if (processor.getSoloFlag (band))
            flags |= std::uint32_t { 1 } << band;
    return flags;
}

// The same entries, properties and children. A parameter entry's value is left to the parameters'
// own comparison: the tree holds what a restore parsed as text until something flushes the
// parameters into it as numbers, and the two may differ in a last digit that means nothing.
bool sameEntries (const juce::ValueTree& a, const juce::ValueTree& b)
{
    static const juce::Identifier value ("value");
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
        || a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        if (!b.hasProperty (name) || (name != value && a[name] != b[name]))
            return false;
    }
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (!sameEntries (a.getChild (i), b.getChild (i)))
            return false;
    return true;
}

// Two saved states that restore the same instance: the same entries (see sameEntries), and every
// parameter entry's value the same number once read as the parameter's float.
bool sameSavedState (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    if (a == b)
        return true;

    const auto first = kelto::stateEncoding::decodeBlob (a.getData(), static_cast<int> (a.getSize()));
    const auto second = kelto::stateEncoding::decodeBlob (b.getData(), static_cast<int> (b.getSize()));
    if (first == nullptr || second == nullptr)
        return false;

    const auto x = juce::ValueTree::fromXml (*first), y = juce::ValueTree::fromXml (*second);
    if (!sameEntries (x, y))
        return false;

    static const juce::Identifier value ("value");
    for (int i = 0; i < x.getNumChildren(); ++i)
        if (x.getChild (i).hasProperty (value)
            && static_cast<float> (static_cast<double> (x.getChild (i)[value]))
                   != static_cast<float> (static_cast<double> (y.getChild (i)[value])))
            return false;
    return true;
}

juce::String pair (const juce::String& what, const juce::var& now, const juce::var& expected)
{
    return what + " " + now.toString().quoted() + " instead of " + expected.toString().quoted();
}
} // namespace

InstancePicture::InstancePicture (kelto::KeltoProcessor& instance) : processor (instance)
{
    saved = saveState (processor);
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    const auto again = saveState (processor);
    if (again != saved)
        fail ("an instance restored from its own state saves another", describeDifference (saved, again));

    tree = processor.getParameterTree().state.createCopy();
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    presetName = processor.getPresetName();
    trackName = processor.getUserTrackName();
    makeRoomSource = processor.getMakeRoomSource();
    selectedBand = processor.getSelectedBand();
    mixOpen = processor.isMixOpen();
    overlayOn = processor.isOverlayOn();
    soloFlags = soloFlagsOf (processor);
    canUndo = processor.canUndo();
    canRedo = processor.canRedo();
    slotB = processor.isSlotB();
    oversampling = processor.getOversamplingIndex();
    latency = processor.getLatencyOwn();
    mirrorLatency = processor.getMirrorLatency();
    sourceSlot = processor.getSourceSlot();
}

// Cheapest first: most inputs change a parameter or nothing at all.
juce::String InstancePicture::stateDifference()
{
    const auto& list = processor.getParameters();
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->getValue() != values[static_cast<size_t> (i)])
            return pair (list[i]->getName (64) + " (normalised)", list[i]->getValue(), values[static_cast<size_t> (i)]);

    if (soloFlagsOf (processor) != soloFlags)
        return pair ("solo flags", static_cast<int> (soloFlagsOf (processor)), static_cast<int> (soloFlags));
    if (processor.canUndo() != canUndo || processor.canRedo() != canRedo)
        return "undo " + juce::String (static_cast<int> (processor.canUndo())) + ", redo "
               + juce::String (static_cast<int> (processor.canRedo())) + " instead of "
               + juce::String (static_cast<int> (canUndo)) + ", " + juce::String (static_cast<int> (canRedo));
    if (processor.isSlotB() != slotB)
        return "the other A/B slot";
    if (processor.getSelectedBand() != selectedBand)
        return pair ("selected band", processor.getSelectedBand(), selectedBand);
    if (processor.isMixOpen() != mixOpen || processor.isOverlayOn() != overlayOn)
        return "mix or overlay switched";
    if (processor.getPresetName() != presetName)
        return pair ("preset name", processor.getPresetName(), presetName);
    if (processor.getUserTrackName() != trackName)
        return pair ("track name", processor.getUserTrackName(), trackName);
    if (processor.getMakeRoomSource() != makeRoomSource)
        return pair ("Make Room source", processor.getMakeRoomSource(), makeRoomSource);

    // Values were compared above; this catches entries, properties and children the input added
    // or removed.
    if (!sameEntries (processor.getParameterTree().state, tree))
        return "the parameter tree's entries: " + processor.getParameterTree().state.toXmlString().substring (0, 300);
    return {};
}

juce::String InstancePicture::derivedDifference()
{
    if (processor.getSourceSlot() != sourceSlot)
        return pair ("Make Room source slot", processor.getSourceSlot(), sourceSlot);
    if (processor.getOversamplingIndex() != oversampling)
        return pair ("oversampling", processor.getOversamplingIndex(), oversampling);
    if (processor.getLatencyOwn() != latency || processor.getMirrorLatency() != mirrorLatency)
        return pair ("latency, own and asked for",
                     juce::String (processor.getLatencyOwn()) + ", " + juce::String (processor.getMirrorLatency()),
                     juce::String (latency) + ", " + juce::String (mirrorLatency));
    return {};
}

void InstancePicture::setParametersBack()
{
    const auto& list = processor.getParameters();
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->getValue() != values[static_cast<size_t> (i)])
            list[i]->setValueNotifyingHost (values[static_cast<size_t> (i)]);
}

void InstancePicture::restore()
{
    if (stateDifference().isEmpty())
        return;

    // Most inputs change parameters and properties alone: setting those back costs a fraction of
    // parsing and restoring the whole state. What this misses (an undo step, the preset's name,
    // entries of the tree) the check that follows finds, and the whole state is restored then.
    if (processor.canUndo() == canUndo && processor.canRedo() == canRedo && processor.isSlotB() == slotB)
    {
        setParametersBack();
        for (int band = 0; band < kelto::kNumBands; ++band)
            processor.setSoloFlag (band, (soloFlags >> band & 1) != 0);
        processor.setSelectedBand (selectedBand);
        processor.setMixOpen (mixOpen);
        processor.setOverlayOn (overlayOn);
        processor.setTrackName (trackName);
        processor.setMakeRoomSource (makeRoomSource);
        if (stateDifference().isEmpty())
            return;
    }

    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // The tree leaves a parameter alone when it holds the plain value the state gives already, so
    // a normalised value between two of its steps (a host or a link command may set one: a switch
    // at 0.3 is off) would stay.
    setParametersBack();
}

void InstancePicture::require (const char* when)
{
    auto different = stateDifference();
    if (different.isEmpty())
        different = derivedDifference();
    if (different.isNotEmpty())
        fail ("the instance differs from its picture", different + " " + when);

    // Everything the instance saves, in case it ever saves something the parts above miss.
    if (checks++ % 64 == 0)
    {
        const auto now = saveState (processor);
        if (!sameSavedState (now, saved))
            fail ("the instance saves another state than its picture's",
                  describeDifference (saved, now) + " " + juce::String (when));
    }
}
} // namespace zarvo::fuzz
