// The refresh clock every real display paces itself by: the VGA's pace, and
// no burst of refreshes after a stall.
#include "platform/shared/refresh_clock.h"

#include <gtest/gtest.h>

#include "platform/shared/vga_colour.h"

namespace {

using Clock = RefreshClock::Clock;

const Clock::time_point Start = Clock::time_point{} + std::chrono::hours(1);

TEST(RefreshClock, WholeScreenWritesComeOneRefreshApart) {
    RefreshClock clock;
    clock.Restart(Start);
    Clock::time_point first = clock.TakeNext(Start);
    Clock::time_point second = clock.TakeNext(Start);
    Clock::time_point third = clock.TakeNext(Start);
    EXPECT_EQ(first, Start);
    EXPECT_EQ(second - first, VgaRefreshPeriod);
    EXPECT_EQ(third - second, VgaRefreshPeriod);
}

TEST(RefreshClock, AfterAStallTheRefreshesGoOnFromNowWithoutABurst) {
    RefreshClock clock;
    clock.Restart(Start);
    clock.TakeNext(Start);
    Clock::time_point late = Start + 10 * VgaRefreshPeriod;
    EXPECT_EQ(clock.TakeNext(late), late);
    EXPECT_EQ(clock.TakeNext(late), late + VgaRefreshPeriod);
    EXPECT_FALSE(clock.TakeIfDue(late));

    // Other changes shown after a stall of twenty refreshes: not twenty at once.
    Clock::time_point later = late + 20 * VgaRefreshPeriod;
    int taken = 0;
    while (taken < 20 && clock.TakeIfDue(later)) {
        ++taken;
    }
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, 3);  // a few at most, never the twenty missed
    EXPECT_TRUE(clock.TakeIfDue(later + VgaRefreshPeriod));
}

}  // namespace
