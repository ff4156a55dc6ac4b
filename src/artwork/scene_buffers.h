// The program-wide buffers and palettes the scene is built in, and the
// layout they share. StartUp takes and fills them, the animation works on
// them every frame, ShutDown gives them back (src/app owns them).
#pragma once

#include <cstdint>

#include "platform/core/platform.h"

// A PixelBuffer: one screen of colour indices, row-major.
inline constexpr int RowBytes = ScreenWidth;
inline constexpr int BufferRows = ScreenHeight;
inline constexpr int PixelBufferBytes = RowBytes * BufferRows;
// A Palette: the whole colour table, red, green, blue levels 0 to 63.
inline constexpr int PaletteBytes = DacBytes;

// Colours 9 to 49 are the fade range: the clouds' colours, which the
// picture never uses.
inline constexpr uint8_t FirstFadedEntry = 9;
inline constexpr uint8_t LastFadedEntry = 49;
inline constexpr int FadedBytes = 3 * (LastFadedEntry - FirstFadedEntry + 1);

extern uint8_t* PictureBuffer;  // the decoded title picture
extern uint8_t* BandBuffer;     // four stacked cloud bands, rotated every frame
extern uint8_t* WorkBuffer;     // where each frame is composed
// The scene's own colour table: the source of the pulse and the fade.
extern uint8_t WorkPalette[PaletteBytes];
