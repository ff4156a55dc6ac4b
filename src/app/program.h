// The program sequence and the program-wide state every part works on.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int32_t RequiredMemory = 192000;  // the three frame buffers
inline constexpr int PixelBufferBytes = 64000;
inline constexpr int PaletteBytes = 768;

// Three 320 x 200 screens of colour indices, taken from the memory pool by
// StartUp and given back by ShutDown.
extern uint8_t* PictureBuffer;
extern uint8_t* BandBuffer;
extern uint8_t* WorkBuffer;
// The colour table as the switch to mode 13h left it, and the scene's own.
extern uint8_t SavedPalette[PaletteBytes];
extern uint8_t WorkPalette[PaletteBytes];

void MainRoutine();
void StartUp();
void ShutDown();
void ShowMessage(std::string_view text);
