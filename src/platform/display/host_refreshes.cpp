#include "host_refreshes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using Clock = HostRefreshes::Clock;

// Once the beat is known from this many time stamps, one farther than a
// third of a period from it means the host's rate changed.
constexpr int KnownFrom = 8;
constexpr int OffTheBeatShare = 3;

}  // namespace

void HostRefreshes::StartAnew(Clock::time_point at) {
    count_ = 1;
    newest_ = 0;
    stamps_[0] = {0, at};
    current_ = at;
    period_ = Clock::duration::zero();
}

void HostRefreshes::Began(Clock::time_point at) {
    if (count_ == 0) {
        StartAnew(at);
        return;
    }
    const Stamp& newest = stamps_[newest_];
    int64_t beats = 1;
    if (period_ > Clock::duration::zero()) {
        beats = std::max<int64_t>(1, (at - current_ + period_ / 2) / period_);
        Clock::duration off = at - (current_ + beats * period_);
        if (count_ >= KnownFrom && std::chrono::abs(off) > period_ / OffTheBeatShare) {
            StartAnew(at);
            return;
        }
    }
    newest_ = (newest_ + 1) % Kept;
    stamps_[newest_] = {newest.refresh + beats, at};
    if (count_ < Kept) {
        ++count_;
    }
    Fit();
}

// The least-squares line through the kept time stamps, against their
// refreshes' numbers: its slope the period, the refresh under way on it.
void HostRefreshes::Fit() {
    const Stamp& newest = stamps_[newest_];
    if (count_ < 2) {
        current_ = newest.at;
        return;
    }
    double sumN = 0, sumT = 0, sumNN = 0, sumNT = 0;
    for (int i = 0; i < count_; ++i) {
        // Relative to the newest, so that the sums stay small.
        double n = static_cast<double>(stamps_[i].refresh - newest.refresh);
        double t = std::chrono::duration<double, std::nano>(stamps_[i].at - newest.at).count();
        sumN += n;
        sumT += t;
        sumNN += n * n;
        sumNT += n * t;
    }
    double slope = (count_ * sumNT - sumN * sumT) / (count_ * sumNN - sumN * sumN);
    double intercept = (sumT - slope * sumN) / count_;
    period_ = Clock::duration(static_cast<Clock::rep>(std::llround(slope)));
    current_ = newest.at + Clock::duration(static_cast<Clock::rep>(std::llround(intercept)));
}

HostRefreshes::Verdict HostRefreshes::Shows(Clock::time_point due,
                                            Clock::time_point nextDue) const {
    if (count_ == 0 || due > current_) {
        return Verdict::Later;
    }
    return nextDue <= current_ ? Verdict::Superseded : Verdict::Now;
}
