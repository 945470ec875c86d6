#include "AttachmentPoller.h"

#include "PolledAttachment.h"

#include <algorithm>

namespace kelto::ui
{
AttachmentPoller::~AttachmentPoller()
{
    stopTimer();
}

void AttachmentPoller::add (PolledAttachment& attachment)
{
    attachments.push_back (&attachment);

    if (! isTimerRunning())
        startTimer (kIntervalMs);
}

void AttachmentPoller::remove (PolledAttachment& attachment)
{
    const auto found = std::find (attachments.begin(), attachments.end(), &attachment);
    if (found == attachments.end())
        return;

    // An update may drop attachments, the one being updated or others (a band's shape changing
    // rebinds the dial's rings): the walk steps back over an erased entry so that it skips none.
    const auto index = (int) std::distance (attachments.begin(), found);
    attachments.erase (found);
    if (polling && index <= cursor)
        --cursor;

    if (attachments.empty())
        stopTimer();
}

void AttachmentPoller::poll()
{
    // A callback that polled again would move the walk under the outer one.
    if (polling)
        return;

    const juce::ScopedValueSetter<bool> walking (polling, true);
    for (cursor = 0; cursor < (int) attachments.size(); ++cursor)
        attachments[(size_t) cursor]->update();
}
} // namespace kelto::ui
