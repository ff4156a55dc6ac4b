// Draws a screen (the 320 x 200 graphics screen, or a text screen's pixels)
// into an output of any size: letterboxed at 4:3 (as a VGA monitor shows
// every mode: a mode 13h pixel 1.2 times as tall as wide), scaled up by whole
// numbers with nearest neighbours, then smoothly to the exact size, so whole
// multiples stay crisp and sizes in between have no uneven pixels.
//
// Colours are four 8-bit channels in a 32-bit word, each blended on its own:
// 0x00RRGGBB for a window, bytes in the order R, G, B, A for a web canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/platform.h"

struct ScreenArea {
    int left, top, width, height;
};

// The largest 4:3 area of an output, centred.
ScreenArea FourByThreeArea(int outputWidth, int outputHeight);

// One output pixel along one axis: a blend of two source pixels.
struct AxisSample {
    uint16_t first;
    uint16_t second;
    uint16_t weight;  // of `second`, in 256ths
};

// The samples for `output` pixels over `source` pixels.
std::vector<AxisSample> AxisSamples(int source, int output);

// The same mapping without the blend: for each output pixel, the source
// pixel that weighs more in it. For pictures that cannot take colours of
// their own (a GIF's 256), at the cost of uneven rows at sizes between.
std::vector<uint16_t> NearestSamples(int source, int output);

struct ScreenScaler {
    // The output is `width` x `height` pixels, `pitch` pixels a row; the
    // screen is `screenWidth` x `screenHeight` pixels.
    void Resize(int width, int height, int screenWidth = ScreenWidth,
                int screenHeight = ScreenHeight);
    // A screen of palette entries, in the palette's colours.
    void Draw(const uint8_t* screen, const uint32_t* palette, uint32_t* output, int pitch);
    // A screen of colours.
    void Draw(const uint32_t* screen, uint32_t* output, int pitch);

    int outputWidth = 0;
    int outputHeight = 0;
    int sourceWidth = ScreenWidth;
    int sourceHeight = ScreenHeight;
    ScreenArea area{0, 0, 0, 0};

  private:
    template <typename Rows>
    void DrawRows(const Rows& rows, uint32_t* output, int pitch);
    template <typename Rows>
    const uint32_t* ScaledRow(int sourceRow, const Rows& rows);

    std::vector<AxisSample> columns_;
    int wholeColumns_ = 0;  // > 0: the width is this whole multiple of 320
    std::vector<AxisSample> rows_;
    std::vector<uint32_t> rowCache_[2];
    int cachedRow_[2] = {-1, -1};
};
