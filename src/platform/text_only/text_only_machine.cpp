/*
 * Runs the program with the host console as its one display: mode 13h is turned down and the
 * refusal remembered, so that the reason can be given when the program ends. Signals are acted on
 * at each poll, after each wait for a key and through the callback handed to the sleep, so a
 * program that calls none of these leaves them waiting.
 */
#include "text_only_machine.h"

#include <unistd.h>

#include <utility>

#include "platform/core/platform.h"
#include "platform/host/host_console.h"
#include "platform/host/host_io.h"
#include "platform/host/host_signals.h"
#include "platform/host/picture_refusal.h"
#include "platform/host/posix_terminal_host.h"
#include "platform/terminal/terminal_waiting.h"

namespace {

class TextOnlyMachine : public Machine {
  public:
    explicit TextOnlyMachine(std::string whyNoPicture) : whyNoPicture_(std::move(whyNoPicture)) {}

    ConsoleView& Console() override { return console_; }
    bool TakesMode(uint8_t mode) override {
        // Once set this stays set: a later change to a text mode, which is taken, must not lose
        // the refusal that Ending looks for.
        refused_ = refused_ || mode == GraphicsMode;
        return mode != GraphicsMode;
    }

    void PollInput() override { signals_.ActOn(); }
    void WaitForInput() override {
        WaitForTypedKey(host_);
        signals_.ActOn();
    }
    void Sleep(uint16_t milliseconds) override {
        SleepAnswering(host_, milliseconds, [this] { signals_.ActOn(); });
    }
    uint64_t Milliseconds() override { return HostMilliseconds(); }
    // After the console's own words ("VGA REQUIRED"), which it explains.
    void Ending(int /*code*/) override {
        signals_.EndingBegins();
        console_.Finish();
        if (refused_) {
            SayWhyNoPicture(whyNoPicture_);
        }
    }

  private:
    std::string whyNoPicture_;
    bool refused_ = false;
    HostConsoleView console_{STDOUT_FILENO};
    PosixTerminalHost host_{false};
    HostSignals signals_;
};

}  // namespace

std::unique_ptr<Machine> MakeTextOnlyMachine(std::string whyNoPicture) {
    return std::make_unique<TextOnlyMachine>(std::move(whyNoPicture));
}
