#pragma once

namespace zarvo::cli
{
/** A one-line progress bar on the standard error stream, shown only when that is a terminal. */
class ProgressBar
{
public:
    explicit ProgressBar (const char* label);
    ~ProgressBar();

    /** fraction 0..1; redraws at most once per percent. */
    void update (double fraction);

private:
    const char* label;
    bool enabled;
    int shownPercent = -1;
};
} // namespace zarvo::cli
