// The 256 standard colours of today's terminals (xterm's): 16 to 231 a
// 6 x 6 x 6 cube, 232 to 255 a ramp of 24 greys. Colours 0 to 15 are left
// out everywhere: each terminal theme sets them its own way.
//
// Inline, for the bare terminal's picture, which asks for every cell.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

struct Rgb {
    uint8_t r, g, b;  // 8 bits each
    bool operator==(const Rgb&) const = default;
};

// The levels of each channel of the cube.
inline constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};

// For each 8-bit level, the nearest of the cube's levels and the squared
// distance to it. The cube's distance adds up channel by channel, so the
// nearest cube colour takes three look-ups.
struct CubeChannel {
    uint8_t step;
    uint16_t error;
};

inline constexpr std::array<CubeChannel, 256> CubeChannels = [] {
    std::array<CubeChannel, 256> table{};
    for (int level = 0; level < 256; ++level) {
        int step = 0;
        // Squared distances: std::abs is not constexpr before C++23.
        auto distance = [level](int at) {
            return (CubeLevels[at] - level) * (CubeLevels[at] - level);
        };
        for (int next = 1; next < 6; ++next) {
            if (distance(next) < distance(step)) {
                step = next;
            }
        }
        int error = distance(step);
        table[level] = {static_cast<uint8_t>(step), static_cast<uint16_t>(error)};
    }
    return table;
}();

// The nearest standard colour (16 to 255) by squared distance: the one that
// is exactly `colour` where there is one.
inline int Nearest256(Rgb colour) {
    const CubeChannel& r = CubeChannels[colour.r];
    const CubeChannel& g = CubeChannels[colour.g];
    const CubeChannel& b = CubeChannels[colour.b];
    int cube = 16 + 36 * r.step + 6 * g.step + b.step;
    int cubeDistance = r.error + g.error + b.error;
    // The squared distance to a grey grows with its distance from the mean
    // of the channels, so the nearest grey is the one nearest that mean:
    // level 8 + 10 k nearest sum / 3 is k = round((sum - 24) / 30).
    int sum = colour.r + colour.g + colour.b;
    int step = std::clamp((sum - 9) / 30, 0, 23);
    int grey = 8 + 10 * step;
    int greyDistance = (colour.r - grey) * (colour.r - grey) +
                       (colour.g - grey) * (colour.g - grey) +
                       (colour.b - grey) * (colour.b - grey);
    return greyDistance < cubeDistance ? 232 + step : cube;
}

// The standard colour (16 to 255) that is exactly `colour`, or -1.
inline int ExactStandard(Rgb colour) {
    const CubeChannel& r = CubeChannels[colour.r];
    const CubeChannel& g = CubeChannels[colour.g];
    const CubeChannel& b = CubeChannels[colour.b];
    if (r.error == 0 && g.error == 0 && b.error == 0) {
        return 16 + 36 * r.step + 6 * g.step + b.step;
    }
    if (colour.r == colour.g && colour.g == colour.b && colour.r >= 8 && colour.r <= 238 &&
        (colour.r - 8) % 10 == 0) {
        return 232 + (colour.r - 8) / 10;
    }
    return -1;
}

// The colour that the terminal shows for standard colour `number` (16 to 255).
inline Rgb StandardColour(int number) {
    if (number >= 232) {
        auto level = static_cast<uint8_t>(8 + 10 * (number - 232));
        return {level, level, level};
    }
    int index = std::max(number, 16) - 16;
    return {CubeLevels[index / 36], CubeLevels[index / 6 % 6], CubeLevels[index % 6]};
}
