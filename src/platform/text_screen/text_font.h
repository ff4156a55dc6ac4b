// The VGA's 8 x 16 text font in code page 437 order, baked at build time
// from the Linux console's fonts (duskhorizon-bake-font): one byte a glyph
// row, the leftmost pixel in bit 7.
#pragma once

#include <cstdint>

inline constexpr int TextFontRows = 16;

extern const uint8_t TextFont[256][TextFontRows];
