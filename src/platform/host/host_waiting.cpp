#include "host_waiting.h"

#include <algorithm>
#include <chrono>

#include "host_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

// A machine that shows nothing still answers the host this often.
constexpr auto LongestNap = std::chrono::milliseconds(10);

// Ended early by a signal or a key (WaitForHost): whoever waits answers the
// host and waits on.
void SleepUntil(Clock::time_point when) {
    WaitForHost(when);
}

}  // namespace

HostWaiting SleepingWaiting() {
    return {Clock::now, SleepUntil, SleepUntil, {}};
}

void SleepAnswering(uint16_t milliseconds, const std::function<void()>& answerHost) {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        answerHost();
        WaitForHost(std::min(until, Clock::now() + LongestNap));
    }
}
