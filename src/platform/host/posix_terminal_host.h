// The terminal machines' host on a POSIX system (terminal_host.h): the
// terminal at standard input and output, poll and the signal handlers'
// self-pipe for the waits, the process group for the foreground and for
// stopping.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "host_signals.h"
#include "platform/terminal/terminal_host.h"
#include "terminal_keyboard.h"

// In an emergency's end (a fault), how long the answers on their way are
// waited for before the keyboard goes back, so that they reach the program
// and not the shell: a dying program waits no longer than a second.
inline constexpr std::chrono::milliseconds EmergencyAnswerPatience{1000};

class PosixTerminalHost : public TerminalHost {
  public:
    // The terminal at standard input and output. With `jobControl`, the
    // resizes, the stops asked and the continues are noted for TakeEvents
    // while the host lives (without, they keep the handlers they had), the
    // suspend key is a key while the keyboard is taken, and what is written
    // goes out through a description of the terminal of the program's own
    // that never waits (a frame the terminal cannot take is skipped):
    // standard output's is shared with the shell and every other program on
    // the terminal, and made non-blocking, their writes would fail.
    explicit PosixTerminalHost(bool jobControl);
    ~PosixTerminalHost() override;
    PosixTerminalHost(const PosixTerminalHost&) = delete;
    PosixTerminalHost& operator=(const PosixTerminalHost&) = delete;

    Clock::time_point Now() override;
    size_t WriteWhatFits(std::string_view bytes) override;
    void WaitToWrite(Clock::time_point until) override;
    void WriteAll(std::string_view bytes) override;
    size_t Read(char* into, size_t most, Clock::time_point until) override;
    bool InputEnded() override { return inputEnded_; }
    void DiscardInput() override;
    void Wait(Clock::time_point until, bool forInput) override;
    bool CellCount(int& columns, int& rows) override;
    bool PixelSize(int& width, int& height) override;
    bool InForeground() override;
    void StopForJobControl(bool wholeJob) override;
    HostEvents TakeEvents() override;
    void TakeKeyboard() override;
    void GiveKeyboardBack() override;
    bool KeyboardTaken() override { return keyboard_ && keyboard_->Taken(); }
    int SuspendKey() override { return keyboard_ ? keyboard_->SuspendKey() : -1; }
    void PutBackInAnEmergency(std::string_view bytes, bool answersOnTheirWay) override;

  private:
    bool jobControl_;
    int input_;
    int output_;
    bool inputEnded_ = false;
    std::unique_ptr<SignalHandler> resize_, suspend_, continue_;
    // Made when first taken: a machine that never takes it holds no modes.
    std::unique_ptr<TerminalKeyboard> keyboard_;
    std::unique_ptr<EmergencyRestore> emergency_;
};
