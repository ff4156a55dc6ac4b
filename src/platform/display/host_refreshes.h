// Which frame of the VGA's 70.086 Hz clock a host's own refreshes show (a
// browser's animation frames at 60, 75, 120 or 144 Hz): at each, the latest
// frame whose time has come, so that the picture advances by one or two
// frames a refresh at 60 Hz, never none and never three.
//
// A host's refresh times come late by a little and by varying amounts (the
// moment a browser runs its callbacks), and a frame due close to a refresh
// would fall on one side of it or the other by chance: shown a refresh late,
// it leaves a refresh without a new frame and makes the next jump two. So the
// refreshes are taken as a steady beat, the straight line that fits the last
// time stamps best, each refresh on it; a time stamp far off the beat (the
// host's rate changed) starts it anew. Refreshes the host missed (a stall)
// keep their places on the beat.
#pragma once

#include <chrono>
#include <cstdint>

class HostRefreshes {
  public:
    using Clock = std::chrono::steady_clock;

    // A refresh of the host's began at `at` (by its own time stamp).
    void Began(Clock::time_point at);

    enum class Verdict {
        Later,       // not due by the refresh under way: wait for the next
        Now,         // shown by the refresh under way
        Superseded,  // the next frame is due by it too: this one is never shown
    };
    // For a frame due at `due` whose successor is due at `nextDue`.
    Verdict Shows(Clock::time_point due, Clock::time_point nextDue) const;

    // The refresh under way, on the beat.
    Clock::time_point Current() const { return current_; }

  private:
    void StartAnew(Clock::time_point at);
    void Fit();

    // The last time stamps, by their refresh's number on the beat.
    static constexpr int Kept = 32;
    struct Stamp {
        int64_t refresh;
        Clock::time_point at;
    };
    Stamp stamps_[Kept];
    int count_ = 0;
    int newest_ = -1;
    Clock::time_point current_{};
    Clock::duration period_{};
};
