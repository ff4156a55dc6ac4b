// The web canvas's pixels: how many, and their colours. Plain code, no
// browser in it.
#pragma once

#include <cstdint>

#include "platform/shared/standard_colours.h"

struct CanvasSize {
    int width;
    int height;
};

// The canvas's own pixels for a box of `cssWidth` x `cssHeight` CSS pixels
// (the largest 4:3 area of the page) on a screen of `devicePixelRatio`
// screen pixels a CSS pixel: one for each screen pixel, exactly 4:3, so the
// scaler fills them all and the browser only has to place them.
CanvasSize CanvasSizeFor(double cssWidth, double cssHeight, double devicePixelRatio);

// A colour as a canvas takes it: bytes red, green, blue, alpha (opaque), in
// one little-endian word. From 8-bit levels, or from a 0x00RRGGBB pixel.
uint32_t CanvasColour(Rgb colour);
uint32_t CanvasColourOfXrgb(uint32_t xrgb);
