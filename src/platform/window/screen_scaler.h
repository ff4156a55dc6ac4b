// Draws the 320 x 200 screen into an output of any size: letterboxed at 4:3
// (each pixel 1.2 times as tall as wide, as on a VGA monitor), scaled up by
// whole numbers with nearest neighbours, then smoothly to the exact size, so
// whole multiples stay crisp and sizes in between have no uneven pixels.
#pragma once

#include <cstdint>
#include <vector>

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
    // The output is `width` x `height` pixels of 0x00RRGGBB, `pitch` pixels a row.
    void Resize(int width, int height);
    void Draw(const uint8_t* screen, const uint32_t* palette, uint32_t* output, int pitch);

    int outputWidth = 0;
    int outputHeight = 0;
    ScreenArea area{0, 0, 0, 0};

  private:
    const uint32_t* ScaledRow(int sourceRow, const uint8_t* screen, const uint32_t* palette);

    std::vector<AxisSample> columns_;
    int wholeColumns_ = 0;  // > 0: the width is this whole multiple of 320
    std::vector<AxisSample> rows_;
    std::vector<uint32_t> rowCache_[2];
    int cachedRow_[2] = {-1, -1};
};
