#include "web_canvas.h"

#include <algorithm>
#include <cmath>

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

uint32_t CanvasColour(Rgb colour) {
    return 0xFF000000u | uint32_t{colour.b} << 16 | uint32_t{colour.g} << 8 | colour.r;
}

uint32_t CanvasColourOfXrgb(uint32_t xrgb) {
    return 0xFF000000u | (xrgb & 0xFF) << 16 | (xrgb & 0xFF00) | (xrgb >> 16 & 0xFF);
}
