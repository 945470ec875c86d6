#pragma once

namespace kelto::dsp
{
/** Make Room settings the processor reads before every block. */
struct MakeRoomSettings
{
    bool on = false;
    bool useLinkSource = false; // the source is another instance; otherwise the sidechain
    int extraDelay = 0;         // additional own-signal delay, engine samples
    double depthDb = 8.0;       // largest cut
    double sensitivityDb = 0.0; // added to the cut
    double attackMs = 8.0;
    double releaseMs = 180.0;
    double lowHz = 80.0;
    double highHz = 12000.0;
};
} // namespace kelto::dsp
