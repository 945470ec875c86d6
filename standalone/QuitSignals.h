#pragma once

#include <functional>

namespace zarvo::standalone
{
/** Turns SIGTERM and SIGINT into a call on the message thread, so that a signal ends the program
    as closing its window does: the plug-in's state and the audio settings saved, the audio device
    closed (on JACK, the client leaves the graph) before the process exits. Without it SIGTERM
    ends the process where it stands. One at a time. */
class QuitSignals final
{
public:
    explicit QuitSignals (std::function<void()> onSignal);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void drain();

    std::function<void()> onSignal;
    int readEnd = -1;
};
} // namespace zarvo::standalone
