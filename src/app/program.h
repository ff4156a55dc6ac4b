// The program sequence: start-up with its two refusals, shutdown with the
// farewell screen, and the one-line console message.
#pragma once

#include <cstdint>
#include <string_view>

#include "artwork/scene_buffers.h"

inline constexpr int32_t RequiredMemory = 3 * PixelBufferBytes;  // 192,000 bytes

// The colour table as the switch to mode 13h left it.
extern uint8_t SavedPalette[PaletteBytes];

void MainRoutine();
void StartUp();
void ShutDown();
void ShowMessage(std::string_view text);
