/*
 * Settles a track's name and colour from what the user typed, what the host announced and the link
 * slot. Values are stored under one lock and the fallback is chosen at each read, so clearing the
 * user's name brings the host's back. shown() calls the other getters while holding the lock,
 * which works because juce::CriticalSection is re-entrant.
 */
#include "TrackIdentity.h"

#include <cstdlib>

namespace kelto
{
juce::String TrackIdentity::getUserName() const
{
    const juce::ScopedLock sl (lock);
    return userName;
}

void TrackIdentity::setUserName (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    // Trimmed again after the cut, which may end on a space.
    userName = name.trim().substring (0, 63).trimEnd();
}

juce::String TrackIdentity::getName (int linkSlot) const
{
    const juce::ScopedLock sl (lock);
    if (userName.isNotEmpty())
        return userName;
    if (hostName.isNotEmpty())
        return hostName;
    return "Track " + juce::String (juce::jmax (linkSlot, 0) + 1);
}

juce::uint32 TrackIdentity::getColour (int linkSlot) const
{
    static constexpr juce::uint32 palette[] = { 0xffF2C14E, 0xff3FA7E0, 0xffD94040, 0xff1DB87A, 0xffA0A8B8, 0xffD4569A,
                                                0xff8B6CE0, 0xff4FD1C5, 0xffE0A040, 0xff6FA8DC, 0xffC94C8A, 0xff8FBC5A };
    {
        const juce::ScopedLock sl (lock);
        const juce::Colour colour (hostColour);
        if (hostColourGiven && !colour.isTransparent() && colour.getSaturation() >= 0.2f)
            return hostColour;
    }
    // Slots past the table wrap: 13 takes entry 1, and an unlinked -1 counts as 0.
    return palette[std::abs (juce::jmax (linkSlot, 0)) % 12];
}

TrackIdentity::Shown TrackIdentity::shown (int linkSlot) const
{
    const juce::ScopedLock sl (lock);
    return { getName (linkSlot), userName.isEmpty() && hostName.isNotEmpty(), getColour (linkSlot) };
}

void TrackIdentity::takeHostProperties (const juce::AudioProcessor::TrackProperties& properties)
{
    const juce::ScopedLock sl (lock);
    if (properties.name.isNotEmpty())
        hostName = properties.name;

    // Unlike an empty name, which keeps the earlier one, a transparent colour withdraws the
    // host's.
    hostColourGiven = !properties.colour.isTransparent();
    if (hostColourGiven)
        hostColour = properties.colour.getARGB();
}
} // namespace kelto
