// The refreshes of a display that shows mode 13h, one after another at the
// VGA's pace, for every real display: the window, the bare terminal and the
// web canvas, each waiting in its own way.
#pragma once

#include <chrono>

struct RefreshClock {
    using Clock = std::chrono::steady_clock;

    void Restart(Clock::time_point now) { next = now; }
    // Takes the next refresh (a whole-screen write) and says when it comes:
    // `now` or later. One that fell behind (a stall) goes on from `now`,
    // with no burst of refreshes to catch up.
    Clock::time_point TakeNext(Clock::time_point now);
    // Takes the refresh if it is due (to show other changes); false if not
    // yet. The one after it comes a refresh later at the soonest.
    bool TakeIfDue(Clock::time_point now);

    Clock::time_point next{};
};
