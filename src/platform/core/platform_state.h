// What the platform core keeps between operations. Internal to src/platform.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/platform.h"

inline constexpr int KeyQueueCapacity = 15;  // the BIOS buffer holds 16 words, one kept free

struct Keystroke {
    uint8_t character;
    uint8_t scanCode;
};

struct PlatformState {
    Machine* machine = nullptr;

    uint8_t mode = TextMode;
    uint8_t graphics[GraphicsMemoryBytes] = {};
    uint8_t text[TextMemoryBytes] = {};
    uint8_t dac[DacBytes] = {};
    int wholeScreenWrites = 0;

    // Console, as the BIOS keeps it: cursor from 0, area fixed at start-up.
    uint8_t attribute = 0x07;
    int cursorColumn = 0;
    int cursorRow = 0;
    int areaColumns = TextColumns;
    int areaRows = TextRows;

    Keystroke keys[KeyQueueCapacity] = {};
    int keyHead = 0;
    int keyCount = 0;
    bool scanCodePending = false;
    uint8_t pendingScanCode = 0;
    bool breakNoted = false;
    // The Pause key's hold, as a PC's keyboard interrupt keeps it: once
    // pressed, the machine stays held until the next key, which it swallows.
    bool pauseHeld = false;
    bool pauseSeen = false;  // pressed since the last hold began
    bool pauseEndedByBreak = false;
    Keystroke pauseEndedBy = {};

    TraceSink trace;
};

extern PlatformState Platform;

// Memory pool (memory_pool.cpp).
void ResetPool(int32_t bytes);
int32_t PoolFree();

// Default colour tables loaded by a mode change (vga_palette.cpp).
void LoadDefaultDac(uint8_t mode, uint8_t* dac);

// Ending the program (platform.cpp): unwinds to RunProgram.
[[noreturn]] void EndProgram(int code);
// Platform-made console output (runtime errors, "^C"): traced as console
// output, never checked for Ctrl-Break itself.
void PlatformConsoleOutput(std::string_view text);

// Tracing (trace.cpp). A TraceRecord hands its JSON line to the sink when it
// goes out of scope; fields are added in the order given.
bool Tracing();
struct TraceRecord {
    explicit TraceRecord(const char* op);
    ~TraceRecord();
    TraceRecord& Int(const char* key, long long value);
    TraceRecord& Bool(const char* key, bool value);
    TraceRecord& Null(const char* key);
    TraceRecord& Hex(const char* key, const uint8_t* bytes, int count);
    TraceRecord& Crc32(const char* key, const uint8_t* bytes, int count);
    TraceRecord& Raw(const char* key, const std::string& json);

    std::string line;
};
