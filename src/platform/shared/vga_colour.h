// The colours and the pace of a VGA display, which every real display, the
// recordings and the artwork tools keep.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "standard_colours.h"

// Mode 13h refreshes 70.086 times a second.
inline constexpr double VgaRefreshHz = 70.086;
inline constexpr double VgaRefreshMilliseconds = 1000.0 / VgaRefreshHz;
inline constexpr auto VgaRefreshPeriod =
    std::chrono::nanoseconds(static_cast<long long>(1e9 / VgaRefreshHz + 0.5));

// The DAC's 6-bit level as an 8-bit colour level: 63 is full.
constexpr uint8_t EightBitLevel(uint8_t sixBit) {
    return static_cast<uint8_t>(((sixBit & 0x3F) * 255 + 31) / 63);
}

// The 6-bit level stored as `eightBit`, if it is one.
constexpr std::optional<uint8_t> SixBitLevel(uint8_t eightBit) {
    for (uint8_t level = 0; level < 64; ++level) {
        if (EightBitLevel(level) == eightBit) {
            return level;
        }
    }
    return std::nullopt;
}

// A text attribute's top bit: the character blinks (the VGA's default, with
// no bright backgrounds).
inline constexpr uint8_t BlinkBit = 0x80;

// The 16 text colours as 6-bit levels (red, green, blue), in the order of an
// attribute's colour numbers: what a VGA loads for them on a mode change.
inline constexpr uint8_t VgaTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Text colour `colour` (0 to 15) as an 8-bit colour.
constexpr Rgb TextColourRgb(int colour) {
    const uint8_t* levels = VgaTextColours[colour & 15];
    return {EightBitLevel(levels[0]), EightBitLevel(levels[1]), EightBitLevel(levels[2])};
}

// The terminal's colour number (0 to 7, ANSI order) of a text colour's hue:
// text colours go blue, green, cyan, red...; the terminal's red, green,
// yellow, blue...
constexpr int AnsiColour(int textColour) {
    constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[textColour & 7];
}
