#pragma once

#include "link/LinkBus.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kelto::ui
{
/** One other track of the session shown over the graph. */
struct OverlayTrack
{
    int slot = -1;
    std::uint64_t owner = 0; // the instance in the slot; a new owner is a new track
    juce::String name;
    std::uint32_t colour = 0;
    std::array<float, link::kSpectrumPoints> spectrum{};
    std::int32_t lastSequence = 0;
    juce::Rectangle<float> tagBounds; // where its tag was last drawn; empty when it was not
};

/** The other tracks of the session whose spectra the graph can overlay, in the link's order.
    The list is rebuilt only when the session's membership changes; every update takes each
    track's newest spectra from the link, rising at once and falling at the analyser's speed.
    Message thread. */
class OverlayTracks
{
public:
    /** Empties the list; the next follow rebuilds it. */
    void clear();

    /** Rebuilds the list from the link's live slots, leaving out the own slot, when the
        membership counter moved. Tracks that stay keep their spectrum and tag. */
    void follow (const link::LinkBus& bus, int ownSlot, std::int64_t nowMicros);

    /** One display tick: reads each track's latest spectra (post) and lets the rest fall by
        fallDbPerSecond over the seconds since the previous tick (at most 0.5 s). Nothing changes
        while frozen. */
    void update (const link::LinkBus& bus, double nowSeconds, std::int64_t nowMicros, float fallDbPerSecond,
                 bool frozen);

    std::vector<OverlayTrack>& tracks() noexcept { return list; }
    const std::vector<OverlayTrack>& tracks() const noexcept { return list; }
    bool empty() const noexcept { return list.empty(); }

private:
    static void fall (OverlayTrack& track, float drop) noexcept;
    static void take (OverlayTrack& track, const float* incoming, float drop) noexcept;

    std::vector<OverlayTrack> list;
    int generation = -1;
    double lastUpdate = 0.0;
};
} // namespace kelto::ui
