// The animation's frames as the display is given them, for the figures and
// benchmarks that measure the picture's encoders on real frames.
#pragma once

#include <cstdint>
#include <vector>

struct AnimationFrame {
    std::vector<uint8_t> screen;  // graphics memory
    std::vector<uint8_t> dac;     // the colour table
};

// Each whole-screen frame of the real program's headless run, in order,
// over its first `refreshes` refreshes.
std::vector<AnimationFrame> AnimationFrames(int refreshes);
