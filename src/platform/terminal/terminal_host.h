// The one way the terminal machines (the bare terminal, the text-only
// machine, the window's terminal keyboard) reach the host they run on and
// the terminal they were started from: writing, reading up to a deadline,
// waiting for input or a signal or a time, the terminal's size, whether the
// program is in the foreground, stopping for job control, the signals that
// came. Nothing here names a host's own types: one implementation is the
// POSIX host (platform/host/posix_terminal_host.h), another the scripted
// terminal of the tests, which answers as a given real terminal does on a
// clock the test drives; a console of another system implements the same.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

// The signals and host events that came since they were last taken, each
// once.
struct HostEvents {
    bool resized = false;       // the terminal's size changed
    bool suspendAsked = false;  // a stop was asked of the program (SIGTSTP sent to it)
    bool continued = false;     // the program runs again after a stop it did not see coming
};

class TerminalHost {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~TerminalHost() = default;

    // The host's monotonic clock.
    virtual Clock::time_point Now() = 0;

    // What the terminal's output takes now, without waiting: the bytes taken.
    // A terminal that has hung up takes nothing (and ends the run).
    virtual size_t WriteWhatFits(std::string_view bytes) = 0;
    // Until the output would take more, or `until`.
    virtual void WaitToWrite(Clock::time_point until) = 0;
    // All of `bytes`, waiting while the output is full; only a terminal that
    // takes nothing at all (hung up, gone) stops it early.
    virtual void WriteAll(std::string_view bytes) = 0;

    // What the terminal has sent, at most `most` bytes into `into`, waiting
    // until `until` for the first to come: 0 where none came by then, or the
    // input has ended (InputEnded). Never reads from the background, where
    // what is typed is the shell's.
    virtual size_t Read(char* into, size_t most, Clock::time_point until) = 0;
    // The terminal's input has ended (hung up): nothing can come any more.
    virtual bool InputEnded() = 0;
    // What the terminal has sent and nobody has read yet is dropped.
    virtual void DiscardInput() = 0;

    // Until `until`, a signal, or (where `forInput`) something to read.
    virtual void Wait(Clock::time_point until, bool forInput) = 0;

    // The terminal's size in cells (at most LargestTerminalColumns x
    // LargestTerminalRows), false where it tells none.
    virtual bool CellCount(int& columns, int& rows) = 0;
    // The size of its text area in pixels, where it tells it with its cells.
    virtual bool PixelSize(int& width, int& height) = 0;

    // The keyboard: keys one by one as they are typed, unechoed, the
    // terminal's flow control keys like the others, the suspend key (where
    // the host was made to take it) a key whose byte is SuspendKey. Taken
    // only in the foreground; taken again when continued. Given back as it
    // was found, wherever the program is, and on every path out.
    virtual void TakeKeyboard() = 0;
    virtual void GiveKeyboardBack() = 0;
    virtual bool KeyboardTaken() = 0;
    // The suspend key's byte while the keyboard is taken with it, else -1.
    virtual int SuspendKey() = 0;

    // Bytes that put the terminal's screen back, written even where the
    // program cannot end in order (a fault, a signal during the ending);
    // empty: none are needed. With `answersOnTheirWay`, the answers the
    // terminal may still send are then read and dropped (up to that of one
    // more question, for a second at most) before the keyboard goes back,
    // so that they reach the program and not the shell.
    virtual void PutBackInAnEmergency(std::string_view bytes, bool answersOnTheirWay) = 0;

    // The terminal is the program's to read and to change (its process group
    // is the foreground, or there is no job control to be in the background of).
    virtual bool InForeground() = 0;
    // Stops the program (with `wholeJob`, the job it belongs to) as job
    // control does; returns once it is continued.
    virtual void StopForJobControl(bool wholeJob) = 0;
    // The events that came since the last call.
    virtual HostEvents TakeEvents() = 0;
};

// The most cells a terminal can show: an 8K screen in a font of 4 x 8
// pixels has 1920 x 540. Any pty can claim more (up to 65535 x 65535).
inline constexpr int LargestTerminalColumns = 2000;
inline constexpr int LargestTerminalRows = 1000;
// That screen's pixels, and that font's.
inline constexpr int LargestScreenWidth = 7680;
inline constexpr int LargestScreenHeight = 4320;
inline constexpr int SmallestCellWidth = 4;
inline constexpr int SmallestCellHeight = 8;
