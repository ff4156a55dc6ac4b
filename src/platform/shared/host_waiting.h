// How a host waits, handed to whatever paces itself on it (the paced
// presenter): its clock, and its waits, each of which the host may end
// early to be answered (a signal, a key, a browser's turn).
#pragma once

#include <functional>

#include "refresh_clock.h"

// How a host waits. Every member is needed but `forHostRefresh`.
struct HostWaiting {
    using Clock = RefreshClock::Clock;
    std::function<Clock::time_point()> now;
    // Until `when`: the refresh a whole-screen write waits for.
    std::function<void(Clock::time_point when)> until;
    // One nap of a sleep, until `when` (or a little later).
    std::function<void(Clock::time_point when)> nap;
    // Where the host has refreshes of its own (a browser's animation
    // frames): until the next of them, and when it began. Each whole-screen
    // write then waits for these instead, and each shows the frame due.
    std::function<Clock::time_point()> forHostRefresh;
};
