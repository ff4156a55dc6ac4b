/*
 * Builds a HostWaiting's clock and waits from a TerminalHost, and sleeps in short naps so that the
 * host is answered between them.
 */
#include "terminal_waiting.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

using Clock = TerminalHost::Clock;

// A machine that shows nothing still answers the host this often.
constexpr auto LongestNap = std::chrono::milliseconds(10);

}  // namespace

// The closures returned hold `host` by reference, so it must outlive them.
HostWaiting WaitingOn(TerminalHost& host, std::function<bool()> keysWatched) {
    auto wait = [&host, keysWatched = std::move(keysWatched)](Clock::time_point when) {
        host.Wait(when, keysWatched());
    };
    return {[&host] { return host.Now(); }, wait, wait, {}};
}

void SleepAnswering(TerminalHost& host, uint16_t milliseconds,
                    const std::function<void()>& answerHost) {
    Clock::time_point until = host.Now() + std::chrono::milliseconds(milliseconds);
    while (host.Now() < until) {
        answerHost();
        // With 4 ms left, `until` comes before the 10 ms nap's end and is waited for instead.
        host.Wait(std::min(until, host.Now() + LongestNap), false);
    }
}
