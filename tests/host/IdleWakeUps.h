#pragma once

/** How often the busiest of the other threads of this process woke up while the calling thread
    slept for `seconds`: its context switches, voluntary and not, per second, read from /proc. */
double busiestOtherThreadWakeUpsPerSecond (double seconds);
