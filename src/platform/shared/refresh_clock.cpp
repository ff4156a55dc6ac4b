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
    // On the grid while it is kept; one that fell a whole refresh behind (a
    // stall, or nothing to show for a while) goes on from `now`: never two
    // refreshes closer than one apart.
    next = next + VgaRefreshPeriod > now ? next + VgaRefreshPeriod : now + VgaRefreshPeriod;
    return true;
}
