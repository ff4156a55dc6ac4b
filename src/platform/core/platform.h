// The platform operations: the only way the program reaches the machine.
//
// They model a VGA adapter (BIOS mode set, the mode byte, the DAC ports,
// graphics and text memory) and the run-time services of a DOS program
// (console, keyboard, pause, memory pool, termination). Which machine stands
// behind them (headless, a desktop window, a terminal) is chosen at start-up;
// see machine.h.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

inline constexpr uint8_t GraphicsMode = 0x13;  // 320 x 200, 256 colours
inline constexpr uint8_t TextMode = 0x03;      // 80 x 25 colour text

inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;
inline constexpr int GraphicsMemoryBytes = ScreenWidth * ScreenHeight;  // A000:0000
inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
inline constexpr int TextMemoryBytes = TextColumns * TextRows * 2;  // B800:0000
inline constexpr int DacEntries = 256;
inline constexpr int DacBytes = DacEntries * 3;

// Display adapter.
void SetVideoMode(uint8_t mode);
uint8_t CurrentVideoMode();
// Colour table through the DAC ports: `count` bytes from entry `start`, red,
// green, blue, the index moving on after every third byte (and wrapping
// after entry 255). Levels are 6 bits; written bytes keep their low 6 bits.
void ReadDac(uint8_t start, uint8_t* bytes, int count);
void WriteDac(uint8_t start, const uint8_t* bytes, int count);
// Block writes to graphics and text memory at a byte offset. Bytes that would
// fall past the end of the memory are dropped.
void GraphicsWrite(int offset, const uint8_t* bytes, int count);
void GraphicsWrite(int offset, uint8_t value, int count);
void TextWrite(int offset, const uint8_t* bytes, int count);

// Console.
void TextAttribute(uint8_t value);
void WriteConsole(std::string_view text);  // also a single character or "\r\n"
void ClearTextScreen();
void PlaceCursor(int column, int row);  // both from 1

// Keyboard.
bool KeyWaiting();
uint8_t TakeKey();

// Timing.
void Pause(uint16_t milliseconds);

// Memory pool. A failing request or a bad release ends the program with a
// runtime error; the location it names is the calling line and column.
int32_t FreeMemory();
uint8_t* AllocateBlock(uint16_t size,
                       std::source_location caller = std::source_location::current());
void ReleaseBlock(uint8_t* address, uint16_t size,
                  std::source_location caller = std::source_location::current());

// Termination: flushes the console and ends the program with `code`.
[[noreturn]] void Terminate(uint8_t code);
