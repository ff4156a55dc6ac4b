// The headless machine: no display, virtual time, keystrokes from a script.
// Runs the real program for tests and recordings; the same script always
// gives the same run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/shared/bios_keys.h"

// What the display would show, as it happens, for recordings.
struct DisplayEvent {
    enum Kind { ModeChanged, GraphicsChanged, DacChanged, Paused } kind;
    int offset = 0;  // GraphicsChanged: the write; DacChanged: first entry
    int count = 0;   // GraphicsChanged: bytes; DacChanged: entries; Paused: ms
    bool wholeScreen = false;
    int frame = 0;  // whole-screen writes so far
};

struct HeadlessScript {
    int32_t poolBytes = ShippedPoolBytes;
    bool vga = true;           // false: the display refuses mode 13h
    uint8_t startMode = 0x03;  // the text mode the program is started in
    uint8_t startAttribute = 0x07;
    // The script's frames are the whole-screen writes, and while the
    // program waits for a key (held by the Pause key, say), they go on
    // without writes: the wait lasts up to the next frame that gives a key,
    // those frames' time passing as a still screen.
    struct TimedKey {
        int frame;  // queued right after this whole-screen write; 0: before the start
        BiosKey key;
    };
    std::vector<TimedKey> keys;
    std::vector<int> breaks;  // Ctrl-Break noted right after these writes
    int framesMax = 0;        // > 0: the run is stopped (exit 3) after this many writes
    // The trace of the run: collected whole in HeadlessResult::trace, or
    // handed line by line to traceSink as it is made (then nothing is kept).
    bool trace = false;
    TraceSink traceSink;
    std::function<void(const DisplayEvent&)> observer;
};

// Exit code of a run that the script stopped (see HeadlessResult::stopped).
inline constexpr int StoppedRunExitCode = 3;

struct HeadlessResult {
    int exitCode = 0;
    std::string trace;  // JSON Lines, with the final object (HeadlessScript::trace)
    int bells = 0;
    // Why the script stopped the run (exit StoppedRunExitCode), if it did.
    enum Stop { NotStopped, FramesMaxReached, WaitsForAKeyNeverSent } stopped = NotStopped;
    int frames = 0;  // whole-screen writes in all
};

HeadlessResult RunHeadless(const HeadlessScript& script, void (*mainRoutine)());
