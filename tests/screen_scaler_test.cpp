// The 4:3 scaler on a screen of colours in a web canvas's byte order (red,
// green, blue, alpha): every byte of a colour blended alike, so the canvas
// stays opaque wherever columns blend.
#include "platform/scaler/screen_scaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int TextWidth = 720;
constexpr int TextHeight = 400;

// Bytes R, G, B, A as a little-endian word: alpha in the top byte.
constexpr uint32_t OpaqueRed = 0xFF0000FF;
constexpr uint32_t OpaqueBlue = 0xFFFF0000;

// Columns of alternating red and blue, one pixel wide: every output column
// between two source columns is a blend.
std::vector<uint32_t> StripedScreen() {
    std::vector<uint32_t> screen(TextWidth * TextHeight);
    for (int y = 0; y < TextHeight; ++y) {
        for (int x = 0; x < TextWidth; ++x) {
            screen[y * TextWidth + x] = x % 2 == 0 ? OpaqueRed : OpaqueBlue;
        }
    }
    return screen;
}

TEST(ScreenScalerColours, BlendsBetweenColumnsKeepEveryByteOpaque) {
    std::vector<uint32_t> screen = StripedScreen();
    ScreenScaler scaler(TextWidth, TextHeight);
    scaler.Resize(1000, 750);  // 1.39 output columns a source column
    std::vector<uint32_t> out(1000 * 750);
    scaler.Draw(screen.data(), out.data(), 1000);
    int blended = 0;
    for (uint32_t colour : out) {
        ASSERT_EQ(colour >> 24, 0xFFu) << std::hex << colour;
        blended += colour != OpaqueRed && colour != OpaqueBlue;
    }
    EXPECT_GT(blended, 0);  // the blends were there to keep
}

}  // namespace
