// The colour tables a VGA BIOS loads on a mode change.
#include <cstring>

#include "platform/shared/vga_colour.h"
#include "platform_state.h"

namespace {

void SetEntry(uint8_t* dac, int entry, int red, int green, int blue) {
    dac[3 * entry] = static_cast<uint8_t>(red);
    dac[3 * entry + 1] = static_cast<uint8_t>(green);
    dac[3 * entry + 2] = static_cast<uint8_t>(blue);
}

constexpr int Greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// One ring of 24 hues at five levels from `level[0]` (none) to `level[4]`
// (full): blue, through magenta, red, yellow and green, back to cyan.
void HueRing(uint8_t* dac, int first, const int level[5]) {
    int entry = first;
    for (int step = 0; step < 24; ++step) {
        int phase = step / 4;
        int rising = level[step % 4];
        int falling = level[4 - step % 4];
        int high = level[4];
        int low = level[0];
        switch (phase) {
            case 0:
                SetEntry(dac, entry++, rising, low, high);
                break;
            case 1:
                SetEntry(dac, entry++, high, low, falling);
                break;
            case 2:
                SetEntry(dac, entry++, high, rising, low);
                break;
            case 3:
                SetEntry(dac, entry++, falling, high, low);
                break;
            case 4:
                SetEntry(dac, entry++, low, high, rising);
                break;
            default:
                SetEntry(dac, entry++, low, falling, high);
                break;
        }
    }
}

void LoadGraphicsDefault(uint8_t* dac) {
    for (int colour = 0; colour < 16; ++colour) {
        SetEntry(dac, colour, VgaTextColours[colour][0], VgaTextColours[colour][1],
                 VgaTextColours[colour][2]);
        SetEntry(dac, 16 + colour, Greys[colour], Greys[colour], Greys[colour]);
    }
    // Three intensities, each at three saturations.
    static const int levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    for (int ring = 0; ring < 9; ++ring) {
        HueRing(dac, 32 + 24 * ring, levels[ring]);
    }
    // Entries 248 to 255 stay black.
}

// Text modes: the 64 colours of the EGA (two bits per primary) in 0 to 63.
void LoadTextDefault(uint8_t* dac) {
    for (int colour = 0; colour < 64; ++colour) {
        auto level = [colour](int highBit, int lowBit) {
            return ((colour >> highBit) & 1) * 42 + ((colour >> lowBit) & 1) * 21;
        };
        SetEntry(dac, colour, level(2, 5), level(1, 4), level(0, 3));
    }
}

}  // namespace

void LoadDefaultDac(uint8_t mode, uint8_t* dac) {
    std::memset(dac, 0, DacBytes);
    if (mode == GraphicsMode) {
        LoadGraphicsDefault(dac);
    } else {
        LoadTextDefault(dac);
    }
}
