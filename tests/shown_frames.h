// What each frame of a run should look like on a display that shows one
// whole frame per refresh: its pixels with the colours the program gave it
// (its pulse, its fade pass), taken from the same run on the headless
// machine, so a real machine's refreshes can be held against it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct ShownFrame {
    uint32_t pixels = 0;              // a digest of graphics memory
    std::array<uint8_t, 3 * 42> dac;  // entries 8 (the pulse) to 49 (the clouds)
    bool operator==(const ShownFrame&) const = default;
};

// Graphics memory and the colour table as they stand now.
ShownFrame FrameNow();

// Frame n (from 1) of the real program with a key right after write
// `keyFrame`, as the display should show it: index n - 1.
std::vector<ShownFrame> HeadlessFrames(int keyFrame);
