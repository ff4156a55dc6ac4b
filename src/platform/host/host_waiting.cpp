#include "host_waiting.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A machine that shows nothing still answers the host this often.
constexpr auto LongestNap = std::chrono::milliseconds(10);

void SleepUntil(Clock::time_point when) {
    std::this_thread::sleep_until(when);
}

}  // namespace

HostWaiting SleepingWaiting() {
    return {Clock::now, SleepUntil, SleepUntil, {}};
}

void SleepAnswering(uint16_t milliseconds, const std::function<void()>& answerHost) {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        answerHost();
        std::this_thread::sleep_until(std::min(until, Clock::now() + LongestNap));
    }
}
