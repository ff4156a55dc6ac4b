// The display layer on a simulated clock: the frames a host's own refreshes
// show, and text mode drawn again only when it changes or its blink moves on.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/display/paced_presenter.h"
#include "platform/display/text_presenter.h"
#include "platform/shared/vga_colour.h"
#include "platform/text_screen/blink.h"

namespace {

using Clock = RefreshClock::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

const Clock::time_point Start = Clock::time_point{} + std::chrono::hours(1);

Clock::duration Of(Milliseconds milliseconds) {
    return std::chrono::duration_cast<Clock::duration>(milliseconds);
}

// A host whose refreshes come at `hz`, each time stamp late by a random
// share of a period up to `lateShare`, its callbacks a little after that;
// and a program that writes the next frame soon after each whole-screen
// write returns. What each host refresh showed, by frame number.
struct SimulatedHost {
    SimulatedHost(double hz, double lateShare) : hz(hz), lateShare(lateShare) {}

    double hz;
    double lateShare;
    Clock::time_point now = Start;
    int refreshesBegun = 0;
    std::mt19937 random{17};
    std::vector<long> shownAt;  // by host refresh: the frame shown, or -1
    long frameInMemory = 0;

    Clock::duration Period() const { return Of(Milliseconds(1000.0 / hz)); }

    Clock::time_point ForHostRefresh() {
        std::uniform_real_distribution<double> late(0.0, lateShare);
        for (;;) {
            Clock::time_point nominal = Start + refreshesBegun * Period();
            ++refreshesBegun;
            Clock::time_point stamp = nominal + Of(late(random) * Milliseconds(1000.0 / hz));
            Clock::time_point callback = stamp + Of(Milliseconds(0.3));
            if (callback >= now) {
                now = callback;
                shownAt.push_back(-1);
                return stamp;
            }
            shownAt.push_back(-1);  // passed while the program computed
        }
    }

    HostWaiting Waiting() {
        auto waitUntil = [this](Clock::time_point when) { now = std::max(now, when); };
        return {[this] { return now; }, waitUntil, waitUntil, [this] { return ForHostRefresh(); }};
    }

    bool Present() {
        EXPECT_FALSE(shownAt.empty()) << "a frame shown before any host refresh";
        if (!shownAt.empty()) {
            EXPECT_EQ(shownAt.back(), -1) << "two frames shown by one host refresh";
            shownAt.back() = frameInMemory;
        }
        return true;
    }

    void Run(long frames) {
        PacedPresenter presenter([this](bool) { return Present(); }, [] {}, Waiting());
        presenter.Show();
        for (frameInMemory = 0; frameInMemory < frames; ++frameInMemory) {
            presenter.WholeScreenComing();
            now += Of(Milliseconds(0.2));  // composing the next frame
        }
    }
};

TEST(HostRefreshes, EachRefreshAdvancesByTheFramesDueAtSteadyIntervals) {
    // r = 70.086 / the host's rate: each refresh advances by floor(r) or
    // ceil(r) frames, and after n refreshes the picture is never more than a
    // frame off n * r. The time stamps come late by up to a fifth of a
    // period: taken as they come, a frame due near a refresh would fall on
    // either side of it, and some refreshes would show none or three.
    constexpr int WarmUp = 20;
    constexpr int Measured = 300;
    for (double hz : {60.0, 75.0, 120.0, 144.0}) {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        SimulatedHost host(hz, 0.2);
        double r = VgaRefreshHz / hz;
        host.Run(static_cast<long>((WarmUp + Measured + 10) * r));
        ASSERT_GE(host.shownAt.size(), static_cast<size_t>(WarmUp + Measured));
        long shown = -1;
        for (int refresh = 0; refresh < WarmUp; ++refresh) {
            shown = std::max(shown, host.shownAt[refresh]);
        }
        const long shownAtStart = shown;
        std::vector<int> advances;
        for (int n = 1; n <= Measured; ++n) {
            long now = host.shownAt[WarmUp + n - 1];
            long advance = now < 0 ? 0 : now - shown;
            if (now >= 0) {
                shown = now;
            }
            ASSERT_TRUE(advance == std::floor(r) || advance == std::ceil(r))
                << "refresh " << n << " advanced by " << advance;
            ASSERT_LE(std::abs(static_cast<double>(shown - shownAtStart) - n * r), 1.0)
                << "refresh " << n << " shows frame " << shown;
        }
    }
}

TEST(HostRefreshes, AFrameIsShownByTheFirstRefreshItIsDueByUnlessItsSuccessorIsToo) {
    HostRefreshes refreshes;
    EXPECT_EQ(refreshes.Shows(Start, Start + VgaRefreshPeriod), HostRefreshes::Verdict::Later);
    const auto period = Of(Milliseconds(1000.0 / 60));
    for (int refresh = 0; refresh < 10; ++refresh) {
        refreshes.Began(Start + refresh * period);
    }
    Clock::time_point current = Start + 9 * period;
    ASSERT_LT(std::chrono::abs(refreshes.Current() - current), std::chrono::microseconds(10));
    auto shows = [&](Clock::time_point due) {
        return refreshes.Shows(due, due + VgaRefreshPeriod);
    };
    EXPECT_EQ(shows(current + std::chrono::microseconds(100)), HostRefreshes::Verdict::Later);
    EXPECT_EQ(shows(current), HostRefreshes::Verdict::Now);
    EXPECT_EQ(shows(current - VgaRefreshPeriod / 2), HostRefreshes::Verdict::Now);
    EXPECT_EQ(shows(current - VgaRefreshPeriod), HostRefreshes::Verdict::Superseded);

    // A stall: the beat starts again from the refresh that ended it.
    Clock::time_point afterStall = current + 10 * period + period / 2;
    refreshes.Began(afterStall);
    EXPECT_EQ(refreshes.Current(), afterStall);
}

TEST(TextPresenter, DrawnAgainOnlyWhenTextChangesOrTheBlinkMovesOn) {
    TextPresenter text;
    text.Restart(Start);
    EXPECT_TRUE(text.Due(Start));
    std::vector<uint32_t> pixels(64 * 48);
    text.Draw(Start, pixels.data(), 64, 48, 64);
    const Clock::time_point phaseEnds = Start + CursorBlinkRefreshes * VgaRefreshPeriod;
    EXPECT_FALSE(text.Due(phaseEnds - std::chrono::microseconds(1)));
    EXPECT_TRUE(text.Due(phaseEnds));
    EXPECT_EQ(text.UntilTheNextPhase(Start), phaseEnds - Start);

    text.Draw(phaseEnds, pixels.data(), 64, 48, 64);
    EXPECT_FALSE(text.Due(phaseEnds));
    text.Changed();
    EXPECT_TRUE(text.Due(phaseEnds));
}

}  // namespace
