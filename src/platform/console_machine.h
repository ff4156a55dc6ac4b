// The part every machine on a real host shares: the terminal the program was
// started from is its text console, SIGINT is Ctrl-Break, SIGTERM and SIGHUP
// end it, and time is the host's monotonic clock.
#pragma once

#include <chrono>
#include <memory>

#include "machine.h"
#include "terminal_console.h"

class ConsoleMachine : public Machine {
  public:
    ConsoleMachine();

    void StartScreen(uint8_t* textMemory, int& column, int& row, int& columns, int& rows) override;
    bool TakesMode(uint8_t mode) override;  // text modes only

    void ConsoleWritten(std::string_view bytes) override;
    void Bell() override;
    void TextCleared() override;
    void TextWritten(int offset, int count) override;
    void CursorPlaced() override;

    void PollInput() override;
    void WaitForInput() override;  // keystrokes typed into the terminal, line by line
    void Sleep(uint16_t milliseconds) override;
    uint64_t Milliseconds() override;
    void Ending(int code) override;

  protected:
    TerminalConsole console_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The machine for a host without a display that can take mode 13h.
std::unique_ptr<Machine> MakeConsoleMachine();
