// The pace and the colours of a VGA display in mode 13h, which the real
// displays (the window, the terminal) keep.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

// Mode 13h refreshes 70.086 times a second.
inline constexpr auto VgaRefreshPeriod = std::chrono::nanoseconds(14268185);

// The DAC's 6-bit level as an 8-bit colour level: 63 is full.
inline uint8_t EightBitLevel(uint8_t sixBit) {
    return static_cast<uint8_t>(((sixBit & 0x3F) * 255 + 31) / 63);
}

// The refreshes of a display, one after another at the VGA's pace.
struct RefreshClock {
    using Clock = std::chrono::steady_clock;

    void Restart() { next = Clock::now(); }

    // Waits for the next refresh and takes it (a whole-screen write).
    void WaitForNext() {
        Clock::time_point now = Clock::now();
        if (next + VgaRefreshPeriod < now) {
            next = now;  // fell behind (a stall): go on from here, no burst
        }
        if (now < next) {
            std::this_thread::sleep_until(next);
        }
        next += VgaRefreshPeriod;
    }

    // Takes the refresh if it is due (to show other changes); false if not yet.
    bool TakeIfDue() {
        Clock::time_point now = Clock::now();
        if (now < next) {
            return false;
        }
        next = std::max(next + VgaRefreshPeriod, now - VgaRefreshPeriod);
        return true;
    }

    Clock::time_point next = Clock::now();
};
