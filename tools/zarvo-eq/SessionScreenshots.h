#pragma once

#include "Arguments.h"
#include "HostSimulator.h"

#include <optional>
#include <string>
#include <vector>

namespace zarvo::cli
{
/** The session command's pictures: after the render, every track's editor with the session dock
    open, one PNG per track, so that the whole session can be seen at a glance.

    The docks show what the tracks publish while they play, so two seconds of the session where
    every track sounds are played again in real time with every editor open before the pictures
    are taken. Call on the message thread. */
class SessionScreenshots
{
public:
    /** Takes --screenshot and --screenshot-scale out of the arguments; false, with the arguments'
        error set, when either is malformed. */
    bool takeOptions (Arguments& arguments);

    bool isWanted() const noexcept { return folder.has_value(); }

    /** When wanted: plays the tracks again (in render order) and writes the pictures, printing one
        line per picture. False with error set when a picture cannot be written. */
    bool write (std::vector<HostTrack>& tracks, double sampleRate, std::string& error) const;

private:
    std::optional<std::string> folder;
    float scale = 1.0f;
};
} // namespace zarvo::cli
