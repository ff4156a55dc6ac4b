// Draws the screen (mode 13h's 320 x 200, or text mode's 720 x 400) into
// an output of any size: letterboxed at 4:3 (each pixel of mode 13h 1.2
// times as tall as wide, as on a VGA monitor), scaled up by whole numbers
// with nearest neighbours, then smoothly to the exact size, so whole
// multiples stay crisp and sizes in between have no uneven pixels.
#pragma once

#include <array>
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

    // The same for an output that keeps what the last DrawChanges drew into
    // it (a web canvas's pixels): only the output pixels whose source pixels
    // changed colour since then are drawn again, the rest left as they are.
    // The first one after Resize or Forget draws it all. The area of the
    // output drawn, empty where nothing changed.
    ScreenArea DrawChanges(const uint8_t* screen, const uint32_t* palette, uint32_t* output,
                           int pitch);
    // The output no longer holds the last DrawChanges (something else was
    // drawn into it).
    void Forget() { shownScreen_.clear(); }

    int sourceWidth;
    int sourceHeight;
    int outputWidth = 0;
    int outputHeight = 0;
    ScreenArea area{0, 0, 0, 0};

  private:
    template <typename SourceRows>
    void DrawRows(const SourceRows& rows, uint32_t* output, int pitch);
    void FindChangedBlocks(const uint8_t* screen, const std::vector<uint8_t>& changedEntries);
    ScreenArea DrawChangedRows(const uint8_t* screen, const uint32_t* palette, uint32_t* output,
                               int pitch);
    template <typename Span>
    void ForEachSpan(uint64_t blocks, Span span) const;
    // A source row scaled across, in the output columns that show `blocks`
    // of its columns (all of them unless told).
    template <typename SourceRows>
    const uint32_t* ScaledRow(int sourceRow, const SourceRows& rows,
                              uint64_t blocks = ~uint64_t{0});
    // Runs [firstRun, endRun) and seams [firstSeam, endSeam) of a row.
    template <typename Row>
    void ScaleAcross(const Row& pixels, uint32_t* out, size_t firstRun, size_t endRun,
                     size_t firstSeam, size_t endSeam) const;

    std::vector<AxisSample> columns_;
    // Each row across as runs of output columns of one source pixel each,
    // and the columns at the seams between them, which blend two (at a whole
    // multiple, runs alone; the whole row is then drawn faster still).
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
    // For each source column (and one past the last), the first run and the
    // first seam that start at it or to its right.
    std::vector<size_t> firstRunOf_;
    std::vector<size_t> firstSeamOf_;
    int wholeColumns_ = 0;  // > 0: the width is this whole multiple of the source's
    std::vector<AxisSample> rows_;
    std::vector<uint32_t> rowCache_[2];
    int cachedRow_[2] = {-1, -1};

    // For DrawChanges: the screen and its palette as last drawn (no screen:
    // draw it all), and for each source row which blocks of `blockColumns_`
    // source columns changed colour since; for each source column, the
    // first and the last output column that shows it.
    std::vector<uint8_t> shownScreen_;
    std::array<uint32_t, 256> shownPalette_{};
    std::vector<uint64_t> changedBlocks_;
    int blockColumns_ = 8;
    std::vector<int> firstReading_;
    std::vector<int> lastReading_;
};
