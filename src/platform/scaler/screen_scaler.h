// Draws the screen (mode 13h's 320 x 200, or text mode's 720 x 400) into
// an output of any size: letterboxed at 4:3 (each pixel of mode 13h 1.2
// times as tall as wide, as on a VGA monitor), scaled up by whole numbers
// with nearest neighbours, then smoothly to the exact size, so whole
// multiples stay crisp and sizes in between have no uneven pixels.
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
    // A screen of `sourceWidth` x `sourceHeight` pixels.
    explicit ScreenScaler(int width = ScreenWidth, int height = ScreenHeight)
        : sourceWidth(width), sourceHeight(height) {}

    // The output is `width` x `height` pixels of 0x00RRGGBB, `pitch` pixels a row.
    void Resize(int width, int height);
    // The screen as indexed pixels and their `palette`, or as 0x00RRGGBB pixels.
    void Draw(const uint8_t* screen, const uint32_t* palette, uint32_t* output, int pitch);
    void Draw(const uint32_t* screen, uint32_t* output, int pitch);

    int sourceWidth;
    int sourceHeight;
    int outputWidth = 0;
    int outputHeight = 0;
    ScreenArea area{0, 0, 0, 0};

  private:
    template <typename SourceRows>
    void DrawRows(const SourceRows& rows, uint32_t* output, int pitch);
    template <typename SourceRows>
    const uint32_t* ScaledRow(int sourceRow, const SourceRows& rows);

    std::vector<AxisSample> columns_;
    // Where the width is no whole multiple: runs of columns of one source
    // pixel each, and the columns at the seams between them, which blend two.
    struct ColumnRun {
        uint16_t source;
        uint16_t start;
        uint16_t count;
    };
    struct ColumnSeam {
        uint16_t at;
        AxisSample sample;
    };
    std::vector<ColumnRun> columnRuns_;
    std::vector<ColumnSeam> columnSeams_;
    int wholeColumns_ = 0;  // > 0: the width is this whole multiple of the source's
    std::vector<AxisSample> rows_;
    std::vector<uint32_t> rowCache_[2];
    int cachedRow_[2] = {-1, -1};
};
