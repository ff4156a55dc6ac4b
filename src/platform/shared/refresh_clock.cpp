/*
 * Advances `next` from its own value and not from `now`, so small delays do not add up, while a
 * long stall moves it close to `now`.
 */
#include "refresh_clock.h"

#include <algorithm>

#include "vga_colour.h"

RefreshClock::Clock::time_point RefreshClock::TakeNext(Clock::time_point now) {
    if (next + VgaRefreshPeriod < now) {
        next = now;
    }
    Clock::time_point comes = std::max(next, now);
    next += VgaRefreshPeriod;
    return comes;
}

bool RefreshClock::TakeIfDue(Clock::time_point now) {
    if (now < next) {
        return false;
    }
    next = std::max(next + VgaRefreshPeriod, now - VgaRefreshPeriod);
    return true;
}
