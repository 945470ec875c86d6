/*
 * Keeps a displayed spectrum for each other live slot on the link bus. follow() settles which
 * tracks are in the list and update() then moves their levels on each tick, so a newly joined slot
 * gets no spectrum before a follow() has seen it. A track takes a block only if it is fresh and
 * not yet used; otherwise its levels sink towards the silent level.
 */
#include "OverlayTracks.h"

#include <algorithm>
#include <limits>

namespace kelto::ui
{
namespace
{
constexpr double kMaxTickSeconds = 0.5;
constexpr std::int64_t kFreshMicros = 399999;

// The unsigned stamp is capped at the largest signed value before the cast, so a huge one cannot
// turn negative and look old. A block 399999 microseconds old still counts as fresh, one of 400000
// does not, and a stamp ahead of now is fresh.
bool isStale (std::uint64_t publishedAt, std::int64_t now) noexcept
{
    const auto published = static_cast<std::int64_t> (
        std::min<std::uint64_t> (publishedAt, static_cast<std::uint64_t> (std::numeric_limits<std::int64_t>::max())));
    return now - published > kFreshMicros;
}
} // namespace

void OverlayTracks::clear()
{
    list.clear();
    generation = -1;
}

void OverlayTracks::follow (const link::LinkBus& bus, int ownSlot, std::int64_t nowMicros)
{
    const int counter = bus.changeCounter();
    if (counter == generation)
        return;
    // The counter is read before the slots are listed, so a change that moves it during the
    // listing is picked up by the next call.
    generation = counter;

    std::vector<OverlayTrack> rebuilt;
    for (const auto& info : bus.listLiveSlots (nowMicros))
    {
        if (info.slot == ownSlot)
            continue;

        // Slot and owner must both match: an instance that takes over a slot starts from silence
        // instead of inheriting the previous owner's levels.
        const auto kept = std::find_if (list.begin(), list.end(), [&info] (const OverlayTrack& track)
                                        { return track.slot == info.slot && track.owner == info.owner; });
        OverlayTrack track;
        if (kept != list.end())
            track = *kept;
        else
            track.spectrum.fill (link::kSilentLevel);

        track.slot = info.slot;
        track.owner = info.owner;
        track.name = info.name;
        track.colour = info.colour;
        rebuilt.push_back (std::move (track));
    }
    list = std::move (rebuilt);
}

void OverlayTracks::update (const link::LinkBus& bus, double nowSeconds, std::int64_t nowMicros,
                            float fallDbPerSecond, bool frozen)
{
    // The first tick, and a clock that steps back, give no fall. A pause of 2 s counts as 0.5 s,
    // which at 20 dB per second lowers the levels by 10 dB.
    const double elapsed = lastUpdate > 0.0 ? std::clamp (nowSeconds - lastUpdate, 0.0, kMaxTickSeconds) : 0.0;
    // Stored before the frozen check, so the time spent frozen is not added to the first fall
    // afterwards.
    lastUpdate = nowSeconds;
    if (frozen)
        return;

    const auto drop = static_cast<float> (fallDbPerSecond * elapsed);
    for (auto& track : list)
    {
        link::SpectraBlock block;
        // The block's fields are looked at only after a successful read. A publication already
        // taken is not taken again, so levels keep falling between two publications.
        const bool fresh = bus.readSpectra (track.slot, block) && block.publication != track.lastSequence
                           && !isStale (block.publishedAt, nowMicros);
        if (!fresh)
        {
            fall (track, drop);
            continue;
        }

        track.lastSequence = block.publication;
        take (track, block.post, drop);
    }
}

void OverlayTracks::fall (OverlayTrack& track, float drop) noexcept
{
    for (auto& v : track.spectrum)
        v = (v < link::kSilentLevel || v - drop < link::kSilentLevel) ? link::kSilentLevel : v - drop;
}

// Reads one level per spectrum point, so incoming must hold at least that many. With -20 held and
// a drop of 2, an incoming -12 is shown at once, while an incoming -30 gives -22.
void OverlayTracks::take (OverlayTrack& track, const float* incoming, float drop) noexcept
{
    for (size_t k = 0; k < track.spectrum.size(); ++k)
    {
        auto& v = track.spectrum[k];
        v = incoming[k] > v ? incoming[k] : std::max (link::kSilentLevel, v - drop);
    }
}
} // namespace kelto::ui
