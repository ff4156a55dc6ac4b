// Text mode 03h as a VGA shows it: 80 x 25 cells of 9 x 16 pixels in the
// 16 text colours, with the blink and the cursor. Plain pixels and standard
// C++ only, for every display that shows text mode as a picture (the
// desktop window, a web page).
#pragma once

#include <cstdint>

#include "platform/core/platform.h"

inline constexpr int TextCellWidth = 9;
inline constexpr int TextCellHeight = 16;
inline constexpr int TextScreenWidth = TextColumns * TextCellWidth;  // 720
inline constexpr int TextScreenHeight = TextRows * TextCellHeight;   // 400
// Draws text memory (80 x 25 cells of character then attribute) as a VGA
// shows it at refresh number `refresh` of the 70.086 Hz clock (which sets the
// blink phases), with the cursor at `cursorColumn`, `cursorRow` (from 1; a
// position off the screen shows none), into XRGB pixels (0x00RRGGBB),
// `pitch` pixels a row.
void DrawTextScreen(const uint8_t* textMemory, int cursorColumn, int cursorRow, uint64_t refresh,
                    uint32_t* pixels, int pitch);
