/*
 * Redraws one line on standard error in place; the last drawn percentage, -1 before the first
 * draw, tells the destructor whether there is a line to erase.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace zarvo::cli
{
ProgressBar::ProgressBar (const char* text) : label (text), enabled (isatty (STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar()
{
    if (enabled && shownPercent >= 0)
        std::fprintf (stderr, "\r\033[K");
}

void ProgressBar::update (double fraction)
{
    const int percent = static_cast<int> (std::clamp (fraction, 0.0, 1.0) * 100.0);
    if (!enabled || percent == shownPercent)
        return;

    shownPercent = percent;
    constexpr int width = 30;
    // Integer division rounds down: 50 gives 15 of 30 cells, 99 gives 29.
    const int filled = percent * width / 100;
    std::fprintf (stderr, "\r%s [%.*s%*s] %3d%%", label, filled, "##############################", width - filled,
                  "", percent);
    std::fflush (stderr);
}
} // namespace zarvo::cli
