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
    EXPECT_EQ(taken, 1);  // one, never the twenty missed, nor a second at once
    EXPECT_FALSE(clock.TakeIfDue(later + VgaRefreshPeriod - std::chrono::microseconds(1)));
    EXPECT_TRUE(clock.TakeIfDue(later + VgaRefreshPeriod));
}

// Polled as a display polls it (each poll a little after a refresh is due),
// the clock keeps the VGA's pace: each refresh taken is one of the grid's,
// not one period after the poll that took the one before.
TEST(RefreshClock, PolledRefreshesKeepToTheGrid) {
    const Clock::duration pollPeriods[] = {
        std::chrono::microseconds(100), std::chrono::milliseconds(1), std::chrono::milliseconds(9)};
    for (Clock::duration poll : pollPeriods) {
        RefreshClock clock;
        clock.Restart(Start);
        const Clock::time_point end = Start + 1000 * VgaRefreshPeriod;
        int taken = 0;
        for (Clock::time_point now = Start; now < end; now += poll) {
            taken += clock.TakeIfDue(now) ? 1 : 0;
        }
        // The grid's refreshes in [Start, end) are 1000; the last may fall
        // after the last poll.
        auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(poll).count();
        EXPECT_GE(taken, 999) << "polled every " << microseconds << " us";
        EXPECT_LE(taken, 1000) << "polled every " << microseconds << " us";
    }
}

}  // namespace
