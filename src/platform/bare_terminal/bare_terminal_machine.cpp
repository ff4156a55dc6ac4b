#include "bare_terminal_machine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "picture_encoder.h"
#include "platform/core/platform.h"
#include "platform/display/presented_machine.h"
#include "platform/host/host_console.h"
#include "platform/host/host_io.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_wait.h"
#include "platform/host/host_waiting.h"
#include "platform/host/picture_refusal.h"
#include "platform/host/terminal_colours.h"
#include "platform/host/typed_keys.h"
#include "platform/shared/vga_colour.h"
#include "terminal_modes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int LongestNapMilliseconds = 10;
// Long enough for a terminal over a network to answer, short enough not to
// hold the picture up noticeably where none comes.
constexpr int CellAnswerMilliseconds = 100;

volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspendAsked = 0;
volatile std::sig_atomic_t continued = 0;

void NoteResize(int) {
    resized = 1;
    WakeHostWait();
}
void NoteSuspend(int) {
    suspendAsked = 1;
    WakeHostWait();
}
void NoteContinue(int) {
    continued = 1;
    WakeHostWait();
}

class BareTerminalMachine : public PresentedMachine {
  public:
    explicit BareTerminalMachine(FrameObserver* observer)
        : observer_(observer),
          encoder_(MakeHalfBlockEncoder(TerminalColoursHere() == TerminalColours::TrueColour)) {
        modes_.TakeKeyboard();
    }

    ConsoleView& Console() override { return console_; }
    bool TakesMode(uint8_t /*mode*/) override { return true; }

    void ModeChanged(uint8_t mode) override {
        if (mode == GraphicsMode) {
            ShowPicture();
        } else {
            HidePicture();
        }
    }

    void PollInput() override {
        ActOnTerminalSignals();
        ReadKeys();
        display_.PresentIfDue();
        signals_.ActOn();
    }

    void WaitForInput() override {
        TypedKeys::Wait(LongestNapMilliseconds);
        PollInput();
    }

    // Keys typed meanwhile go into the BIOS queue, as on DOS: a Ctrl+Z among
    // them must stop the program at once, wherever it is.
    void Sleep(uint16_t milliseconds) override {
        if (observer_) {
            observer_->Paused();
        }
        display_.Sleep(milliseconds);
    }

    uint64_t Milliseconds() override { return HostMilliseconds(); }

    void Ending(int /*code*/) override {
        ending_ = true;
        signals_.EndingBegins();
        HidePicture();
        modes_.GiveKeyboardBack();
        console_.Finish();
    }

  private:
    PacedPresenter& Presenter() override { return display_; }

    // Mode 13h, shown on the terminal whenever the program is in the
    // foreground: from the background it writes nothing, so that the shell
    // and its other jobs find the screen as they left it.
    void ShowPicture() {
        if (display_.Showing()) {
            return;
        }
        console_.console.Hold([this] {
            if (modes_.InPicture()) {
                backlog_ += '\a';
                SendBacklog();
            }
        });
        display_.Show();
        if (InForeground(STDIN_FILENO)) {
            PutPictureUp();
        }
    }

    void HidePicture() {
        if (!display_.Showing()) {
            return;
        }
        display_.Hide();
        TakePictureDown();
        console_.console.Release();
    }

    void PutPictureUp() {
        modes_.EnterPicture();
        FitPicture();
    }

    void TakePictureDown() {
        if (modes_.InPicture()) {
            backlog_ += encoder_->Leave();
            modes_.LeavePicture(backlog_);
            backlog_.clear();
        }
    }

    void FitPicture() {
        int columns = 80, rows = 25;
        TerminalSize(STDOUT_FILENO, columns, rows);
        encoder_->Fit(columns, rows, CellShapeOfTerminal(columns, rows));
        display_.Changed();
    }

    // The cells' shape as the terminal tells it: with its size where it
    // gives its pixels, otherwise in answer to a question (asked here, before
    // the keys are read, so that the answer is never taken for keys). Where
    // it tells nothing, the default.
    CellShape CellShapeOfTerminal(int columns, int rows) {
        int width = 0, height = 0;
        if (TerminalPixelSize(STDOUT_FILENO, width, height)) {
            // In 64ths of a pixel: a text area of no whole number of cells
            // (xterm counts its border in) still gives its cells' shape.
            return {std::max(width * 64 / columns, 1), std::max(height * 64 / rows, 1)};
        }
        if (AskCellPixelSize(STDIN_FILENO, STDOUT_FILENO, CellAnswerMilliseconds, width, height,
                             typedEarly_)) {
            return {width, height};
        }
        return {};
    }

    // --- Signals ----------------------------------------------------------------

    void AnswerHost() {
        ActOnTerminalSignals();
        ReadKeys();
        signals_.ActOn();
    }

    void ActOnTerminalSignals() {
        if (suspendAsked) {
            suspendAsked = 0;
            Suspend(false);
        }
        if (continued) {
            continued = 0;
            // Stopped by a signal we could not see coming (SIGSTOP): the
            // shell has written over the picture meanwhile.
            if (modes_.InPicture() && InForeground(STDIN_FILENO)) {
                Redraw();
            }
        }
        if (resized) {
            resized = 0;
            if (modes_.InPicture()) {
                Redraw();
            }
        }
        FollowTheForeground();
    }

    // In the foreground the program has the keyboard and shows the picture;
    // anywhere else the terminal is the shell's, as it was found. bash's fg
    // of a job already running in the background sends no SIGCONT, and a
    // script's shell may be stopped and the terminal taken from under the
    // program: so this is looked at whenever the host is answered.
    void FollowTheForeground() {
        if (ending_) {
            return;
        }
        if (!InForeground(STDIN_FILENO)) {
            if (modes_.KeyboardTaken() || modes_.InPicture()) {
                SignalHandler neverStop(SIGTTOU, SIG_IGN);
                TakePictureDown();
                modes_.GiveKeyboardBack();
            }
        } else if (!modes_.KeyboardTaken()) {
            modes_.TakeKeyboard();
            if (modes_.KeyboardTaken() && display_.Showing() && !modes_.InPicture()) {
                PutPictureUp();
            }
        }
    }

    // Ctrl+Z: the terminal as it was found while stopped, the picture back
    // after, once in the foreground again. Typed, it stops the whole job, as
    // the terminal would have, but only once the terminal is given back; a
    // SIGTSTP sent to the program stops the program alone. The shell may
    // have taken the terminal before we get here (a SIGTSTP sent to a
    // script's job): the terminal is given back all the same, without
    // stopping for SIGTTOU halfway.
    void Suspend(bool wholeJob) {
        {
            SignalHandler neverStop(SIGTTOU, SIG_IGN);
            TakePictureDown();
            modes_.GiveKeyboardBack();
        }
        {
            SignalHandler stopNow(SIGTSTP, SIG_DFL);
            if (wholeJob) {
                kill(0, SIGTSTP);
            } else {
                raise(SIGTSTP);
            }
            // Here again after SIGCONT.
        }
        continued = 0;
        FollowTheForeground();
    }

    void Redraw() {
        modes_.ClearPicture(backlog_);
        backlog_.clear();
        FitPicture();
    }

    // --- Drawing ------------------------------------------------------------------

    // False when the terminal had not taken the last frame yet: then this one
    // is skipped, never queued, so the animation keeps its pace. What lies
    // between us and the terminal (a pty) holds only some ten kilobytes, less
    // than a frame in 24-bit colour, while the terminal takes them in far
    // faster than the refreshes come: so it is given up to half a refresh to
    // take each frame, time in which the program would only sleep.
    bool DrawFrame(bool wholeScreen) {
        if (!modes_.InPicture()) {
            return true;  // in the background: drawn anew when back
        }
        Clock::time_point began = Clock::now();
        auto sendUntilTaken = [this, until = began + VgaRefreshPeriod / 2] {
            SendBacklog();
            while (!backlog_.empty() && errno == EAGAIN) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
                if (left.count() <= 0) {
                    break;
                }
                pollfd output{modes_.PictureOutput(), POLLOUT, 0};
                poll(&output, 1, static_cast<int>(left.count()));
                SendBacklog();
            }
        };
        sendUntilTaken();
        if (!backlog_.empty()) {
            if (observer_) {
                observer_->FrameSkipped();
            }
            return false;
        }
        Clock::time_point drawingBegan = Clock::now();
        backlog_ = encoder_->Encode(GraphicsMemoryView(), DacView());
        if (observer_) {
            double drawn =
                std::chrono::duration<double, std::milli>(Clock::now() - drawingBegan).count();
            observer_->FrameDrawn(drawn, static_cast<long>(backlog_.size()), wholeScreen);
        }
        sendUntilTaken();
        return true;
    }

    // As much as the terminal takes now; the rest waits for the next refresh.
    void SendBacklog() { backlog_.erase(0, WriteWhatFits(modes_.PictureOutput(), backlog_)); }

    // --- Keys -------------------------------------------------------------------

    void ReadKeys() {
        // Not once the terminal is given back (stopped, in the background):
        // what is typed then is the shell's.
        if (!modes_.KeyboardTaken()) {
            return;
        }
        bool suspendTyped = typed_.Read(typedEarly_, modes_.SuspendKey());
        typedEarly_.clear();
        if (suspendTyped) {
            Suspend(true);
        }
    }

    // Made first, so destroyed last: the terminal as it was found comes back
    // after everything else has gone.
    TerminalModes modes_;
    SignalHandler resize_{SIGWINCH, NoteResize};
    SignalHandler suspend_{SIGTSTP, NoteSuspend};
    SignalHandler continue_{SIGCONT, NoteContinue};
    HostSignals signals_;
    HostConsoleView console_{STDOUT_FILENO};
    FrameObserver* observer_;
    std::unique_ptr<PictureEncoder> encoder_;
    std::string backlog_;
    TypedKeys typed_;
    std::string typedEarly_;  // keys that came while the terminal was asked its cell size
    bool ending_ = false;
    PacedPresenter display_{[this](bool wholeScreen) { return DrawFrame(wholeScreen); },
                            [this] { AnswerHost(); }, SleepingWaiting()};
};

}  // namespace

bool TerminalDisplayAvailable() {
    return PictureFits(FindTerminal());
}

std::unique_ptr<Machine> MakeBareTerminalMachine(FrameObserver* observer) {
    return std::make_unique<BareTerminalMachine>(observer);
}
