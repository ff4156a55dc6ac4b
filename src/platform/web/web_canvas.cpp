#include "web_canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/shared/vga_colour.h"

namespace {

// The smallest canvas, so that a page laid out at no size still draws.
constexpr int SmallestWidth = 4;

}  // namespace

CanvasSize CanvasSizeFor(double cssWidth, double cssHeight, double devicePixelRatio) {
    double widest = std::min(cssWidth, cssHeight * 4 / 3) * devicePixelRatio;
    int width = static_cast<int>(std::lround(widest)) / 4 * 4;
    width = std::max(width, SmallestWidth);
    return {width, width / 4 * 3};
}

uint32_t CanvasColour(const uint8_t* dacEntry) {
    return 0xFF000000u | uint32_t{EightBitLevel(dacEntry[2])} << 16 |
           uint32_t{EightBitLevel(dacEntry[1])} << 8 | EightBitLevel(dacEntry[0]);
}

uint32_t CanvasColourOfXrgb(uint32_t xrgb) {
    return 0xFF000000u | (xrgb & 0xFF) << 16 | (xrgb & 0xFF00) | (xrgb >> 16 & 0xFF);
}

uint64_t RefreshAt(double milliseconds) {
    return static_cast<uint64_t>(std::max(0.0, milliseconds) / VgaRefreshMilliseconds);
}
