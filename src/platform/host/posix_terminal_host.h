// The terminal machines' host on a POSIX system (terminal_host.h): the
// terminal at standard input and output, poll and the signal handlers'
// self-pipe for the waits, the process group for the foreground and for
// stopping.
#pragma once

#include <memory>
#include <string_view>

#include "host_signals.h"
#include "platform/terminal/terminal_host.h"

class PosixTerminalHost : public TerminalHost {
  public:
    // Keys are read from `input` and everything is written to `output`.
    // With `jobControl`, the resizes, the stops asked and the continues are
    // noted for TakeEvents while the host lives; without, they keep the
    // handlers they had.
    PosixTerminalHost(int input, int output, bool jobControl);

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

  private:
    int input_;
    int output_;
    bool inputEnded_ = false;
    std::unique_ptr<SignalHandler> resize_, suspend_, continue_;
};
