#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelto
{
/** Who this instance is in the session: the track name the user gave, the name and colour the host
    gave, and what follows from them (the name shown everywhere, the colour of the track's tag).
    Any thread: hosts announce track properties from wherever they like. */
class TrackIdentity
{
public:
    /** What the session shows for this track, read together under one lock. */
    struct Shown
    {
        juce::String name;
        bool nameFromHost = false;
        juce::uint32 colour = 0;
    };

    /** The name the user gave this track (empty when none); trimmed, at most 63 characters. */
    juce::String getUserName() const;
    void setUserName (const juce::String& name);

    /** The user's name, else the host's, else "Track n" for the link slot (-1 while unlinked). */
    juce::String getName (int linkSlot) const;

    /** The host's colour when it gives a saturated one, else the session palette's entry. */
    juce::uint32 getColour (int linkSlot) const;

    Shown shown (int linkSlot) const;

    void takeHostProperties (const juce::AudioProcessor::TrackProperties& properties);

private:
    juce::CriticalSection lock;
    juce::String userName, hostName;
    juce::uint32 hostColour = 0;
    bool hostColourGiven = false;
};
} // namespace kelto
