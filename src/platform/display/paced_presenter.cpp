#include "paced_presenter.h"

#include <algorithm>
#include <utility>

#include "platform/shared/vga_colour.h"

namespace {

using Clock = RefreshClock::Clock;

// While nothing is to be shown, the host is still answered this often.
constexpr auto LongestNap = std::chrono::milliseconds(10);

}  // namespace

PacedPresenter::PacedPresenter(std::function<bool(bool wholeScreen)> present,
                               std::function<void()> answerHost, HostWaiting waiting)
    : present_(std::move(present)),
      answerHost_(std::move(answerHost)),
      waiting_(std::move(waiting)) {}

void PacedPresenter::Show() {
    showing_ = true;
    changed_ = true;
    refresh_.Restart(waiting_.now());
}

void PacedPresenter::Hide() {
    showing_ = false;
}

void PacedPresenter::Present(bool wholeScreen) {
    if (present_(wholeScreen)) {
        changed_ = false;
    }
}

void PacedPresenter::WholeScreenComing() {
    if (!showing_) {
        return;
    }
    Clock::time_point due = refresh_.TakeNext(waiting_.now());
    if (!waiting_.forHostRefresh) {
        // A wait the host ends early (a signal, a key) is answered at once,
        // and goes on until the refresh.
        do {
            waiting_.until(due);
            answerHost_();
        } while (waiting_.now() < due);
        Present(true);
        return;
    }
    // By the clock's own grid, not `due`, which is now where it has passed:
    // a frame composed late is still the frame of its time.
    Clock::time_point onTheGrid = refresh_.next - VgaRefreshPeriod;
    for (;;) {
        switch (hostRefreshes_.Shows(onTheGrid, refresh_.next)) {
            case HostRefreshes::Verdict::Later:
                hostRefreshes_.Began(waiting_.forHostRefresh());
                break;
            case HostRefreshes::Verdict::Superseded:
                return;
            case HostRefreshes::Verdict::Now:
                answerHost_();
                Present(true);
                return;
        }
    }
}

void PacedPresenter::PresentIfDue() {
    if (showing_ && changed_ && refresh_.TakeIfDue(waiting_.now())) {
        Present(false);
    }
}

void PacedPresenter::Sleep(uint16_t milliseconds) {
    Clock::time_point until = waiting_.now() + std::chrono::milliseconds(milliseconds);
    while (waiting_.now() < until) {
        answerHost_();
        PresentIfDue();
        Clock::time_point wake = std::min(until, waiting_.now() + LongestNap);
        if (showing_ && changed_) {
            wake = std::min(wake, refresh_.next);
        }
        waiting_.nap(wake);
    }
}
