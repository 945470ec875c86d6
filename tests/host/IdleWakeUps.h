#pragma once

/** How often the busiest of the other threads of this process woke up while the calling thread
    slept for `seconds`: the times per second it gave up the processor to wait (its voluntary
    context switches, read from /proc). */
double busiestOtherThreadWakeUpsPerSecond (double seconds);
