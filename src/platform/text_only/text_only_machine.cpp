#include "text_only_machine.h"

#include <unistd.h>

#include "platform/core/platform.h"
#include "platform/host/host_console.h"
#include "platform/host/host_io.h"
#include "platform/host/host_signals.h"
#include "platform/host/paced_display.h"

namespace {

class TextOnlyMachine : public Machine {
  public:
    ConsoleView& Console() override { return console_; }
    bool TakesMode(uint8_t mode) override { return mode != GraphicsMode; }

    void PollInput() override { signals_.ActOn(); }
    void WaitForInput() override {
        WaitForTypedKey();
        signals_.ActOn();
    }
    void Sleep(uint16_t milliseconds) override {
        SleepAnswering(milliseconds, [this] { signals_.ActOn(); });
    }
    uint64_t Milliseconds() override { return HostMilliseconds(); }
    void Ending(int /*code*/) override {
        signals_.EndingBegins();
        console_.Finish();
    }

  private:
    HostConsoleView console_{STDOUT_FILENO};
    HostSignals signals_;
};

}  // namespace

std::unique_ptr<Machine> MakeTextOnlyMachine() {
    return std::make_unique<TextOnlyMachine>();
}
