// The seam between the platform operations and the machine that shows them.
//
// The platform core (platform.cpp) keeps everything the operations mean:
// graphics and text memory, the colour table, the console model, the
// keyboard queue, the memory pool, Ctrl-Break. A Machine only shows that
// state and feeds keystrokes in; each machine (headless, window, terminal)
// implements this one interface, and one is chosen at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The shipped program's memory pool.
inline constexpr int32_t ShippedPoolBytes = 262144;

// How the text console is shown: told after the console model took a change in.
struct ConsoleView {
    virtual ~ConsoleView() = default;

    // The text screen found at start-up in `mode`: its cells (character,
    // attribute), the cursor (from 0) and the console area, which then stays
    // fixed. By default a blank screen of light grey on black.
    virtual void StartScreen(uint8_t mode, uint8_t* textMemory, int& column, int& row, int& columns,
                             int& rows);
    // What WriteConsole (or the platform itself) wrote; the bell (also for a
    // full keyboard queue); a clear; a block write to text memory; the cursor
    // placed.
    virtual void Written(std::string_view /*bytes*/) {}
    virtual void Bell() {}
    virtual void Cleared() {}
    virtual void TextWritten(int /*offset*/, int /*count*/) {}
    virtual void CursorPlaced() {}
};

struct Machine {
    virtual ~Machine() = default;

    virtual ConsoleView& Console() = 0;

    // Display.
    virtual uint8_t StartMode() { return 0x03; }  // the mode found at start-up
    virtual bool TakesMode(uint8_t mode) = 0;     // can the display enter it?
    virtual void ModeChanged(uint8_t /*mode*/) {}
    // A whole-screen write is about to replace graphics memory: a display
    // with a refresh makes it wait for the next one, which shows the frame
    // as it stands, with the colours the program gave it meanwhile.
    virtual void WholeScreenComing() {}
    // After a write to graphics memory.
    virtual void GraphicsChanged(int /*offset*/, int /*count*/, bool /*wholeScreen*/) {}
    virtual void DacChanged(int /*firstEntry*/, int /*entries*/) {}

    // The platform is ready and the main routine begins.
    virtual void Started() {}

    // Keyboard: move what the host has typed into the queue (PushKeystroke,
    // NoteBreak) without waiting; WaitForInput blocks until something comes.
    virtual void PollInput() {}
    virtual void WaitForInput() = 0;

    // Timing: wait, keeping the machine alive; and the clock the trace reads.
    virtual void Sleep(uint16_t milliseconds) = 0;
    virtual uint64_t Milliseconds() = 0;

    // The run has ended with `code`, whatever ended it: give the host back
    // what was taken. Called once, by RunProgram, after unwinding.
    virtual void Ending(int /*code*/) {}
};

// Platform start-up: binds the machine, makes a pool of `poolBytes`, fixes
// the console area, installs Ctrl-Break handling; then runs `mainRoutine`
// until it terminates and returns the exit code. The machine's Ending has
// run by then, also when something else (an exception) ended the run, which
// then goes on up from here.
int RunProgram(Machine& machine, int32_t poolBytes, void (*mainRoutine)());

// Keystrokes from the host, as the keyboard interrupt takes them. A full
// queue (15 keystrokes) drops the keystroke and rings the bell. `character`
// 0 marks an extended key. The Pause key (PauseKey, bios_keys.h) is none: at
// the next operation that reaches the machine (a key asked for, a write to
// graphics memory, a pause), the program is held until the next keystroke,
// which ends the hold and is swallowed, or a Ctrl-Break; a Pause while held
// is nothing.
void PushKeystroke(uint8_t character, uint8_t scanCode);
// Ctrl-Break: noted now, acted on at the next TakeKey or console output.
// Leaves a keystroke in the queue, as the BIOS does.
void NoteBreak();
// Ends the run from outside the program with `code`: a machine's host asked
// for it (a signal) or a scripted run cannot go on.
[[noreturn]] void EndRun(int code);

// Read-only views of the platform state, for machines, recordings and tests.
const uint8_t* GraphicsMemoryView();
const uint8_t* TextMemoryView();
const uint8_t* DacView();
int CursorColumn();  // from 1
int CursorRow();     // from 1
int ConsoleColumns();
int ConsoleRows();
int WholeScreenWrites();
uint8_t CurrentAttribute();

// Tracing: one JSON object per platform operation, handed to the sink as
// one line with its "\n" as soon as the operation has been done, so that a
// run of any length can be traced to a file. An empty sink: no trace.
using TraceSink = std::function<void(std::string_view line)>;
void TraceTo(TraceSink sink);
