#include "paced_display.h"

#include <algorithm>
#include <thread>

#include "platform/shared/vga_colour.h"

namespace {

using Clock = std::chrono::steady_clock;

// While nothing is to be shown, the host is still answered this often.
constexpr auto LongestNap = std::chrono::milliseconds(10);

}  // namespace

void RefreshClock::WaitForNext() {
    Clock::time_point now = Clock::now();
    if (next + VgaRefreshPeriod < now) {
        next = now;  // fell behind (a stall): go on from here, no burst
    }
    if (now < next) {
        std::this_thread::sleep_until(next);
    }
    next += VgaRefreshPeriod;
}

bool RefreshClock::TakeIfDue() {
    Clock::time_point now = Clock::now();
    if (now < next) {
        return false;
    }
    next = std::max(next + VgaRefreshPeriod, now - VgaRefreshPeriod);
    return true;
}

PacedDisplay::PacedDisplay(std::function<bool(bool wholeScreen)> present,
                           std::function<void()> answerHost)
    : present_(std::move(present)), answerHost_(std::move(answerHost)) {}

void PacedDisplay::Show() {
    showing_ = true;
    changed_ = true;
    refresh_.Restart();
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
        refresh_.WaitForNext();
        answerHost_();
        Present(true);
    }
}

void PacedDisplay::PresentIfDue() {
    if (showing_ && changed_ && refresh_.TakeIfDue()) {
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
            wake = std::min(wake, refresh_.next);
        }
        std::this_thread::sleep_until(wake);
    }
}

void SleepAnswering(uint16_t milliseconds, const std::function<void()>& answerHost) {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        answerHost();
        std::this_thread::sleep_until(std::min(until, Clock::now() + LongestNap));
    }
}
