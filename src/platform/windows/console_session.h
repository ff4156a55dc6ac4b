// The console the program was started from (conhost, Windows Terminal),
// held while the program runs: its modes and code pages, its Ctrl+C and
// Ctrl+Break, the keys typed there. Each is given back by its destructor,
// on every path out.
#pragma once

#include <windows.h>

#include <memory>

#include "console_painter.h"

// Started from Explorer, a console program gets a console window of its
// own, which nobody reads: the program lets go of it at once (the window
// closes), and shows its text screen in its own window instead. True where
// it did; false where the console is shared with whoever started it (a
// shell), or there is none.
bool LetGoOfAConsoleOfOurOwn();

class ConsoleSession {
  public:
    // Takes the console where standard output is one: UTF-8 and escape
    // sequences going out (the virtual-terminal mode), keys one by one
    // coming in, Ctrl+C and Ctrl+Break still the console's to report.
    ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
    ~ConsoleSession();

    bool IsConsole() const { return outputTaken_; }
    // The console carries out escape sequences itself, in its
    // virtual-terminal mode (Windows 10 and later). Where it does not, what
    // goes to it is painted with the console API (WriteToConsole).
    bool TakesEscapes() const { return escapes_; }
    // The console's input, to wait on; null where there is none.
    HANDLE Input() const { return inputTaken_ ? input_ : nullptr; }

    // Pushes a keystroke for each key pressed in the console since the last
    // call, without waiting.
    void ReadKeys();
    // What was typed and not read, dropped: the shell runs none of it.
    void DiscardTyped();

  private:
    bool CarriesOutEscapes();

    HANDLE input_;
    HANDLE output_;
    bool inputTaken_ = false;
    bool outputTaken_ = false;
    bool escapes_ = false;
    DWORD inputMode_ = 0;
    DWORD outputMode_ = 0;
    UINT inputCodePage_ = 0;
    UINT outputCodePage_ = 0;
    WORD outputAttributes_ = 0;
    std::unique_ptr<ConsolePainter> painter_;
};

// Writes `bytes` to `handle` where it is the console of a ConsoleSession
// that paints escape sequences itself: true then, false for any other handle.
bool WriteToConsole(HANDLE handle, std::string_view bytes);

// Ctrl+C and Ctrl+Break in the console, and its closing, as the console's
// handler thread reports them: noted for the main thread, whose wait they
// end at once. Installed for the object's life.
class ConsoleBreaks {
  public:
    ConsoleBreaks();
    ConsoleBreaks(const ConsoleBreaks&) = delete;
    ConsoleBreaks& operator=(const ConsoleBreaks&) = delete;
    ~ConsoleBreaks();

    // Signalled while a break waits to be taken: a wait on it ends at once.
    HANDLE Event() const;
    // Notes a break (NoteBreak) for each one since the last call.
    void ActOn();
    // The console was closed: the run ends, and nothing waits for a key.
    bool Closed() const;
};
