// The 4:3 scaler on a screen of colours in a web canvas's byte order (red,
// green, blue, alpha): every byte of a colour blended alike, so the canvas
// stays opaque wherever columns blend; and drawing only what changed since
// the last frame into an output that keeps it, as the web canvas does.
#include "platform/scaler/screen_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/core/platform.h"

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

// A mode 13h screen of many colours, and its palette.
struct IndexedFrame {
    std::vector<uint8_t> screen = std::vector<uint8_t>(ScreenWidth * ScreenHeight);
    uint32_t palette[256];
};

IndexedFrame ManyColours() {
    IndexedFrame frame;
    for (int i = 0; i < 256; ++i) {
        frame.palette[i] = 0xFF000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8);
    }
    for (size_t i = 0; i < frame.screen.size(); ++i) {
        frame.screen[i] = static_cast<uint8_t>((i * 7 + i / ScreenWidth * 13) ^ (i >> 5));
    }
    return frame;
}

std::vector<uint32_t> DrawnWhole(const IndexedFrame& frame, int width, int height) {
    ScreenScaler scaler;
    scaler.Resize(width, height);
    std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0xDEADBEEF);
    scaler.Draw(frame.screen.data(), frame.palette, out.data(), width);
    return out;
}

bool Inside(const ScreenArea& area, int x, int y) {
    return x >= area.left && x < area.left + area.width && y >= area.top &&
           y < area.top + area.height;
}

// Whatever changed (a corner pixel, a palette entry shown all over the
// screen, a run of a row), drawing the changes into the last frame gives
// what drawing the new frame whole gives, and only inside the area it
// says; with nothing changed it draws nothing. At whole multiples, sizes
// between, letterboxed, and narrower than the screen.
TEST(ScreenScalerChanges, DrawingTheChangesGivesTheWholeNewFrame) {
    const IndexedFrame before = ManyColours();
    IndexedFrame after = before;
    after.screen[0] ^= 1;
    after.screen[ScreenWidth * ScreenHeight - 1] ^= 1;
    after.screen[ScreenWidth * 30 + 12] ^=
        1;  // at 64 wide, in a block whose last column no output reads
    after.palette[after.screen[ScreenWidth * 100 + 160]] ^= 0x00123456;
    for (int x = 40; x < 200; ++x) {
        after.screen[ScreenWidth * 57 + x] = 3;
    }
    for (auto [width, height] : {std::pair{960, 720},
                                 {1440, 1080},
                                 {917, 688},
                                 {1280, 800},
                                 {333, 251},
                                 {200, 150},
                                 {100, 75},
                                 {64, 48}}) {
        ScreenScaler scaler;
        scaler.Resize(width, height);
        std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0xDEADBEEF);
        ScreenArea first =
            scaler.DrawChanges(before.screen.data(), before.palette, out.data(), width);
        EXPECT_EQ(out, DrawnWhole(before, width, height)) << width << "x" << height;
        EXPECT_EQ(first.width * first.height, width * height);

        ScreenArea changed =
            scaler.DrawChanges(after.screen.data(), after.palette, out.data(), width);
        std::vector<uint32_t> whole = DrawnWhole(after, width, height);
        ASSERT_EQ(out, whole) << width << "x" << height;
        std::vector<uint32_t> old = DrawnWhole(before, width, height);
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                size_t at = static_cast<size_t>(y) * width + x;
                if (old[at] != whole[at]) {
                    ++differing;
                    ASSERT_TRUE(Inside(changed, x, y))
                        << x << ", " << y << " at " << width << "x" << height;
                }
            }
        }
        EXPECT_GT(differing, 0);

        std::vector<uint32_t> kept = out;
        ScreenArea none = scaler.DrawChanges(after.screen.data(), after.palette, out.data(), width);
        EXPECT_EQ(none.width * none.height, 0) << width << "x" << height;
        EXPECT_EQ(out, kept);
    }
}

// Once something else was drawn into the output, the next changes draw it all.
TEST(ScreenScalerChanges, AfterForgetItDrawsTheWholeFrame) {
    const IndexedFrame frame = ManyColours();
    ScreenScaler scaler;
    scaler.Resize(640, 480);
    std::vector<uint32_t> out(640 * 480);
    scaler.DrawChanges(frame.screen.data(), frame.palette, out.data(), 640);
    std::fill(out.begin(), out.end(), 0x12345678u);
    scaler.Forget();
    scaler.DrawChanges(frame.screen.data(), frame.palette, out.data(), 640);
    EXPECT_EQ(out, DrawnWhole(frame, 640, 480));
}

}  // namespace
