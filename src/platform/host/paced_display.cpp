/*
 * Changes only raise a flag here; drawing waits until a refresh falls due, in PresentIfDue, in
 * Sleep's loop, or in WholeScreenComing. No thread runs behind it, so refreshes are drawn only
 * while the program calls in. The flag drops only once `present_` has accepted the picture.
 */
#include "paced_display.h"

#include <algorithm>

#include "host_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

// While nothing is to be shown, the host is still answered this often.
constexpr auto LongestNap = std::chrono::milliseconds(10);

}  // namespace

PacedDisplay::PacedDisplay(std::function<bool(bool wholeScreen)> present,
                           std::function<void()> answerHost)
    : present_(std::move(present)), answerHost_(std::move(answerHost)) {}

void PacedDisplay::Show() {
    showing_ = true;
    // Set so that the first refresh draws what is already there, with no later change needed.
    changed_ = true;
    refresh_.Restart(Clock::now());
}

void PacedDisplay::Hide() {
    showing_ = false;
}

void PacedDisplay::Present(bool wholeScreen) {
    if (present_(wholeScreen)) {
        changed_ = false;
    }
}

void PacedDisplay::WholeScreenComing() {
    if (showing_) {
        Clock::time_point next = refresh_.TakeNext(Clock::now());
        // Goes round at least once, so the host is answered even when `next` has passed; a signal
        // or key only cuts one wait short.
        do {
            WaitForHost(next);
            answerHost_();
        } while (Clock::now() < next);
        Present(true);
    }
}

void PacedDisplay::PresentIfDue() {
    if (showing_ && changed_ && refresh_.TakeIfDue(Clock::now())) {
        Present(false);
    }
}

void PacedDisplay::Sleep(uint16_t milliseconds) {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        answerHost_();
        PresentIfDue();
        Clock::time_point wake = std::min(until, Clock::now() + LongestNap);
        if (showing_ && changed_) {
            // With a change pending and 6 ms to the next refresh, the nap is 6 ms rather than 10.
            wake = std::min(wake, refresh_.next);
        }
        WaitForHost(wake);
    }
}

void SleepAnswering(uint16_t milliseconds, const std::function<void()>& answerHost) {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        answerHost();
        WaitForHost(std::min(until, Clock::now() + LongestNap));
    }
}
