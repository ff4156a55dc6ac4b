// The colour table in 8-bit levels: the one conversion of the DAC's 6-bit
// levels that every display and the recordings use, each then packing the
// three levels as its own pixels want them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/platform.h"
#include "platform/shared/standard_colours.h"
#include "platform/shared/vga_colour.h"

// Entry `entry` of the colour table `dac` (DacBytes 6-bit levels).
constexpr Rgb DacColour(const uint8_t* dac, int entry) {
    return {EightBitLevel(dac[3 * entry]), EightBitLevel(dac[3 * entry + 1]),
            EightBitLevel(dac[3 * entry + 2])};
}

// Every entry of the colour table `dac`, as `pack` makes a pixel of an Rgb.
template <typename Pixel, typename Pack>
std::array<Pixel, DacEntries> DacColours(const uint8_t* dac, Pack pack) {
    std::array<Pixel, DacEntries> colours;
    for (int entry = 0; entry < DacEntries; ++entry) {
        colours[entry] = pack(DacColour(dac, entry));
    }
    return colours;
}

// A colour as the window, the scaler and the recordings keep it: 0x00RRGGBB.
constexpr uint32_t Xrgb(Rgb colour) {
    return uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
}
