// The console the program was started from (conhost, Windows Terminal),
// held while the program runs: its modes and code pages, its Ctrl+C and
// Ctrl+Break, the keys typed there. Each is given back by its destructor,
// on every path out.
#pragma once

#include <windows.h>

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
    // The console's virtual-terminal mode is on: colours and cursor moves
    // as escape sequences (Windows 10 and later).
    bool TakesEscapes() const { return escapes_; }
    // The console's input, to wait on; null where there is none.
    HANDLE Input() const { return inputTaken_ ? input_ : nullptr; }

    // Pushes a keystroke for each key pressed in the console since the last
    // call, without waiting.
    void ReadKeys();
    // What was typed and not read, dropped: the shell runs none of it.
    void DiscardTyped();

  private:
    HANDLE input_;
    HANDLE output_;
    bool inputTaken_ = false;
    bool outputTaken_ = false;
    bool escapes_ = false;
    DWORD inputMode_ = 0;
    DWORD outputMode_ = 0;
    UINT inputCodePage_ = 0;
    UINT outputCodePage_ = 0;
};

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
