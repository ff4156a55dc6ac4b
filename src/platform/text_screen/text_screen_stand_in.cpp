// TEMPORARY stand-in until the real text-screen renderer lands: each cell a
// box in its colours, no glyphs. Deleted before this branch is finished.
#include "text_screen.h"

#include "platform/shared/vga_colour.h"

namespace {

// The index is not checked here; callers mask it to 0 to 15.
uint32_t Xrgb(int colour) {
    const uint8_t* level = VgaTextColours[colour];
    return uint32_t{EightBitLevel(level[0])} << 16 | uint32_t{EightBitLevel(level[1])} << 8 |
           EightBitLevel(level[2]);
}

}  // namespace

void DrawTextScreen(const uint8_t* textMemory, int cursorColumn, int cursorRow, uint64_t refresh,
                    uint32_t* pixels, int pitch) {
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const uint8_t* cell = textMemory + 2 * (row * 80 + column);
            bool blank = cell[0] == ' ' || cell[0] == 0;
            // A blank cell takes the background and any other character fills its box with the
            // foreground: attribute 0x1F gives colour 1 or 15. Bit 7 is masked off, so characters
            // do not blink.
            uint32_t colour = Xrgb(blank ? cell[1] >> 4 & 7 : cell[1] & 15);
            // The loops count from 0 and the cursor from 1. A position off the screen matches no
            // cell, so it needs no test of its own.
            bool cursor =
                column + 1 == cursorColumn && row + 1 == cursorRow && refresh / 8 % 2 == 0;
            for (int y = 0; y < TextCellHeight; ++y) {
                uint32_t* out =
                    pixels + (row * TextCellHeight + y) * pitch + column * TextCellWidth;
                for (int x = 0; x < TextCellWidth; ++x) {
                    out[x] = cursor && y >= 14 ? Xrgb(cell[1] & 15) : colour;
                }
            }
        }
    }
}
