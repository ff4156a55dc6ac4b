#include "bare_terminal_machine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_fence.h"
#include "picture_encoder.h"
#include "platform/core/platform.h"
#include "platform/display/presented_machine.h"
#include "platform/host/host_console.h"
#include "platform/host/host_io.h"
#include "platform/host/host_signals.h"
#include "platform/host/picture_refusal.h"
#include "platform/host/posix_terminal_host.h"
#include "platform/shared/vga_colour.h"
#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_conversation.h"
#include "platform/terminal/terminal_waiting.h"
#include "terminal_modes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto LongestNap = std::chrono::milliseconds(10);
// Long enough for a terminal over a network to answer, short enough not to
// hold the picture up noticeably where none comes.
constexpr auto CellAnswerWait = std::chrono::milliseconds(100);
// The longest a frame may take on the link where fewer colours would take
// less: one frame a second at least, and a key's frame held up by no more.
constexpr std::chrono::duration<double> LongestFrameOnTheLink = std::chrono::seconds(1);

// The colours the picture is drawn in where the terminal shows `colours`.
PictureColours PictureColoursFor(TerminalColours colours) {
    switch (colours) {
        case TerminalColours::TrueColour:
            return PictureColours::TrueColour;
        case TerminalColours::Standard256:
            return PictureColours::Standard256;
        case TerminalColours::Sixteen:
        case TerminalColours::NoEscapes:
            break;
    }
    return PictureColours::Sixteen;
}

class BareTerminalMachine : public PresentedMachine {
  public:
    BareTerminalMachine(std::unique_ptr<TerminalHost> ownHost, TerminalHost& host, int consoleFd,
                        FrameObserver* observer)
        : ownHost_(std::move(ownHost)),
          host_(host),
          console_(consoleFd),
          observer_(observer),
          pictureAsked_(PictureAskedHere()),
          // Until the terminal has answered, what TERM and COLORTERM tell,
          // or what the user asked for.
          encoder_(ChoosePictureEncoder(TerminalTold{}, PictureColoursFor(console_.console.colours),
                                        pictureAsked_)) {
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
        host_.Wait(host_.Now() + LongestNap, modes_.KeyboardTaken());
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

    uint64_t Milliseconds() override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(host_.Now() - started_).count());
    }

    void Ending(int /*code*/) override {
        ending_ = true;
        signals_.EndingBegins();
        HidePicture();
        bool allCame = TakeTheAnswersOnTheirWay();
        // The farewell shows while a link that stalls still brings answers.
        console_.Finish();
        if (!allCame) {
            conversation_.DropUpToTheLastAnswer(ours_);
        }
        // What was typed meanwhile is dropped, as the window drops it, so
        // that the shell runs none of it.
        if (modes_.KeyboardTaken()) {
            host_.DiscardInput();
        }
        modes_.GiveKeyboardBack();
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
        if (host_.InForeground()) {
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
        if (!asked_) {
            AskTheTerminal();
        }
        FitPicture();
    }

    // Once, as the picture first goes up: on the alternate screen, where a
    // terminal that shows a question it does not know shows it under the
    // picture's first frame.
    void AskTheTerminal() {
        asked_ = true;
        TerminalTold told = conversation_.AskWhatItDraws(
            WorthAskingPictureKinds(std::getenv("TERM")), CellAnswerWait, modes_.SuspendKey());
        fence_.Start(told.answersStatus);
        // A terminal that says it draws 24-bit colour has its farewell in
        // the VGA's own colours too, whatever its TERM says.
        TerminalColours& colours = console_.console.colours;
        if (told.trueColour && colours != TerminalColours::NoEscapes) {
            colours = TerminalColours::TrueColour;
        }
        PictureColours halfBlockColours = PictureColoursFor(colours);
        encoder_ = ChoosePictureEncoder(told, halfBlockColours, pictureAsked_);
        // Where the link cannot carry the terminal's own picture, half
        // blocks in each fewer colours; not a way the user named.
        pictures_.clear();
        step_ = 0;
        stepChosen_ = true;
        if (pictureAsked_ != PictureAsked::TerminalsOwn) {
            return;
        }
        bool image = told.kittyGraphics || told.sixel;
        if (image) {
            pictures_.push_back(
                [told, halfBlockColours] { return ChoosePictureEncoder(told, halfBlockColours); });
        }
        for (PictureColours fewer : ColourStepsDownFrom(halfBlockColours)) {
            pictures_.push_back([fewer] { return MakeHalfBlockEncoder(fewer); });
        }
        // The picture begins in the cheapest until the link's rate is known:
        // the first frames are black, the same in any colours, and half
        // blocks tell the rate (an image of a few hundred bytes tells more
        // of the terminal's time to draw it).
        step_ = pictures_.size() - 1;
        stepChosen_ = pictures_.size() < 2;
        encoder_ = pictures_[step_]();
    }

    // Half blocks in `colours` and each fewer after them, down to the 16.
    static std::vector<PictureColours> ColourStepsDownFrom(PictureColours colours) {
        std::vector<PictureColours> steps{colours};
        while (steps.back() != PictureColours::Sixteen) {
            steps.push_back(steps.back() == PictureColours::TrueColour ? PictureColours::Standard256
                                                                       : PictureColours::Sixteen);
        }
        return steps;
    }

    // Whether `bytes` would take longer than a frame may on the link, by
    // the rate the fence measures from frames big enough to tell it (none
    // yet: not).
    bool LongerThanTheLinkCarries(size_t bytes) const {
        return fence_.RateTold() &&
               static_cast<double>(bytes) / fence_.Rate() > LongestFrameOnTheLink.count();
    }

    // The picture drawn as pictures_[step] from the next frame on, whole;
    // the bytes that take the one before off the screen.
    std::string DrawIn(size_t step) {
        std::string left = encoder_->Leave();
        step_ = step;
        encoder_ = pictures_[step]();
        encoder_->Fit(fitted_.columns, fitted_.rows, fitted_.cell);
        modes_.PrepareEmergency(encoder_->Leave(), fence_.On());
        return left;
    }

    // The frame in the richest picture the link carries. Once, as soon as
    // the fence knows the link's rate (or will never know it), the picture
    // goes up from the cheapest it began in to the terminal's own, whole;
    // from then on, a frame that would take more than LongestFrameOnTheLink
    // is drawn again, whole, a step cheaper (an image as half blocks, half
    // blocks in fewer colours), and the picture stays there: it never goes
    // back up, so it cannot swing between two. So no frame holds a key's
    // frame, or the farewell, up for more than that where a cheaper picture
    // would pass. A terminal that draws an image slowly (XTerm's sixel)
    // tells a rate below its link's: what it shows lags all the same.
    std::string EncodeWhatTheLinkCarries() {
        std::string frame;
        if (!stepChosen_ && (fence_.Rate() > 0 || !fence_.On())) {
            stepChosen_ = true;
            frame = DrawIn(0);
        }
        std::string drawn = encoder_->Encode(GraphicsMemoryView(), DacView());
        while (stepChosen_ && step_ + 1 < pictures_.size() &&
               LongerThanTheLinkCarries(frame.size() + drawn.size())) {
            frame += DrawIn(step_ + 1);
            drawn = encoder_->Encode(GraphicsMemoryView(), DacView());
        }
        return frame + drawn;
    }

    // DUSKHORIZON_PICTURE's way of drawing; a word it does not take is said
    // before the picture goes up, and the terminal's own way drawn.
    static PictureAsked PictureAskedHere() {
        const char* value = std::getenv("DUSKHORIZON_PICTURE");
        std::optional<PictureAsked> asked = PictureAskedFor(value);
        if (!asked) {
            std::string said = std::string("duskhorizon: DUSKHORIZON_PICTURE=") + value +
                               " is none of " + PictureWords +
                               "; drawing what the terminal tells of\n";
            WriteAll(STDERR_FILENO, said);
        }
        return asked.value_or(PictureAsked::TerminalsOwn);
    }

    // Before the keyboard goes back (a Ctrl+Z, the end): the answers still
    // on their way are read here, not by whoever reads the terminal next
    // (TerminalConversation). Only while the terminal is the program's: once
    // the shell has it back (a SIGTSTP sent to a script's job), what comes
    // is the shell's. A Ctrl+Z typed among them is this one's.
    bool TakeTheAnswersOnTheirWay() {
        bool allCame = conversation_.TakeTheAnswersOnTheirWay(
            ours_, [this](const TerminalAnswer& answer) { NoteAnswer(answer); });
        fence_.Forget();
        return allCame;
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
        host_.CellCount(columns, rows);
        CellShape cell = CellShapeOfTerminal(columns, rows);
        fitted_ = {columns, rows, cell};
        encoder_->Fit(columns, rows, cell);
        modes_.PrepareEmergency(encoder_->Leave(), fence_.On());
        display_.Changed();
    }

    // The cells' shape as the terminal tells it, in CellUnitsPerPixel: with
    // its size where it gives its pixels, otherwise in answer to a question
    // (asked here, before the keys are read, so that the answer is never
    // taken for keys). Where it tells nothing, the default.
    //
    // A pty may claim more cells than the window shows (65535 x 65535, a
    // cell smaller than a pixel): the picture is then drawn for the cells
    // the window shows, `columns` and `rows` made that many (as it says, or
    // as its pixels hold cells of the size it says, or of the smallest
    // font), so that it costs what the window shows, not what was claimed.
    // Where nothing tells, at most an 8K screen's.
    CellShape CellShapeOfTerminal(int& columns, int& rows) {
        int windowWidth = 0, windowHeight = 0;
        bool windowKnown = host_.PixelSize(windowWidth, windowHeight);
        if (windowKnown && windowWidth >= columns && windowHeight >= rows) {
            return {windowWidth * CellUnitsPerPixel / columns,
                    windowHeight * CellUnitsPerPixel / rows};
        }
        CellsTold told =
            conversation_.AskCells(CellAnswerWait, modes_.SuspendKey(),
                                   [this](const TerminalAnswer& answer) { NoteAnswer(answer); });
        if (told.columns > 0) {
            columns = std::min(columns, told.columns);
            rows = std::min(rows, told.rows);
        }
        if (told.width == 0 && windowKnown) {
            columns = std::clamp(windowWidth / SmallestCellWidth, 1, columns);
            rows = std::clamp(windowHeight / SmallestCellHeight, 1, rows);
            return {windowWidth * CellUnitsPerPixel / columns,
                    windowHeight * CellUnitsPerPixel / rows};
        }
        if (told.width == 0) {
            return {};
        }
        if (!windowKnown) {
            windowWidth = LargestScreenWidth;
            windowHeight = LargestScreenHeight;
        }
        columns = std::clamp(windowWidth / told.width, 1, columns);
        rows = std::clamp(windowHeight / told.height, 1, rows);
        return {told.width * CellUnitsPerPixel, told.height * CellUnitsPerPixel};
    }

    // --- Signals ----------------------------------------------------------------

    void AnswerHost() {
        ActOnTerminalSignals();
        ReadKeys();
        signals_.ActOn();
    }

    void ActOnTerminalSignals() {
        HostEvents events = host_.TakeEvents();
        if (events.suspendAsked) {
            Suspend(false);
        }
        if (events.continued) {
            // Stopped by a signal we could not see coming (SIGSTOP): the
            // shell has written over the picture meanwhile.
            if (modes_.InPicture() && host_.InForeground()) {
                Redraw();
            }
        }
        if (events.resized) {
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
        if (!host_.InForeground()) {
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
            if (!TakeTheAnswersOnTheirWay()) {
                conversation_.DropUpToTheLastAnswer(ours_);
            }
            modes_.GiveKeyboardBack();
        }
        host_.StopForJobControl(wholeJob);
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
    //
    // Beyond the pty, the terminal's own answers tell how far it has got
    // (FrameFence); they are read with the keys as the host is answered,
    // before each refresh.
    bool DrawFrame(bool wholeScreen) {
        if (!modes_.InPicture()) {
            return true;  // in the background: drawn anew when back
        }
        Clock::time_point began = host_.Now();
        auto sendUntilTaken = [this, until = began + VgaRefreshPeriod / 2] {
            SendBacklog();
            while (!backlog_.empty() && errno == EAGAIN && host_.Now() < until) {
                host_.WaitToWrite(until);
                SendBacklog();
            }
        };
        sendUntilTaken();
        if (!backlog_.empty() || !fence_.MaySend(host_.Now())) {
            if (observer_) {
                observer_->FrameSkipped();
            }
            return false;
        }
        Clock::time_point drawingBegan = host_.Now();
        backlog_ = EncodeWhatTheLinkCarries();
        if (observer_) {
            double drawn =
                std::chrono::duration<double, std::milli>(host_.Now() - drawingBegan).count();
            observer_->FrameDrawn(drawn, static_cast<long>(backlog_.size()), wholeScreen);
        }
        size_t frameBytes = backlog_.size();
        // Asked only of a terminal whose keys are read here: in the
        // background the answer would go to whatever runs in the foreground.
        if (fence_.On() && modes_.KeyboardTaken() && !backlog_.empty()) {
            fence_.Asked(host_.Now(), frameBytes);
            backlog_ =
                std::string(FrameFence::Question) + backlog_ + std::string(FrameFence::Question);
            for (int question = 0; question < FrameFence::QuestionsPerFrame; ++question) {
                conversation_.StatusAsked();
            }
        }
        sendUntilTaken();
        return true;
    }

    // As much as the terminal takes now; the rest waits for the next refresh.
    void SendBacklog() { backlog_.erase(0, host_.WriteWhatFits(backlog_)); }

    // --- Keys -------------------------------------------------------------------

    void ReadKeys() {
        // Not once the terminal is given back (stopped, in the background):
        // what is typed then is the shell's.
        if (!modes_.KeyboardTaken()) {
            return;
        }
        bool suspendTyped = conversation_.ReadKeys(
            modes_.SuspendKey(), [this](const TerminalAnswer& answer) { NoteAnswer(answer); });
        if (suspendTyped) {
            Suspend(true);
        }
    }

    void NoteAnswer(const TerminalAnswer& answer) {
        if (answer.kind == TerminalAnswer::Status) {
            fence_.Answered(host_.Now());
        }
    }

    // Made first, so destroyed last: the terminal as it was found comes back
    // after everything else has gone.
    std::unique_ptr<TerminalHost> ownHost_;
    TerminalHost& host_;
    TerminalModes modes_{host_};
    HostSignals signals_;
    HostConsoleView console_;
    Clock::time_point started_ = host_.Now();
    FrameObserver* observer_;
    PictureAsked pictureAsked_;
    std::unique_ptr<PictureEncoder> encoder_;
    std::string backlog_;
    TerminalConversation conversation_{host_};
    // The terminal is the program's to read: its answers are not the shell's.
    std::function<bool()> ours_ = [this] { return modes_.KeyboardTaken() && host_.InForeground(); };
    bool ending_ = false;
    bool asked_ = false;  // the terminal has been asked what it answers and draws
    FrameFence fence_;
    // The pictures the frames may be drawn in, the richest first (the
    // terminal's own, then half blocks in each fewer colours); the one they
    // are drawn in; whether it has gone up to the richest the link carries.
    std::vector<std::function<std::unique_ptr<PictureEncoder>()>> pictures_;
    size_t step_ = 0;
    bool stepChosen_ = true;
    struct Fitted {
        int columns = 80, rows = 25;
        CellShape cell;
    } fitted_;
    PacedPresenter display_{[this](bool wholeScreen) { return DrawFrame(wholeScreen); },
                            [this] { AnswerHost(); },
                            WaitingOn(host_, [this] { return modes_.KeyboardTaken(); })};
};

}  // namespace

bool TerminalDisplayAvailable() {
    return PictureFits(FindTerminal());
}

std::unique_ptr<Machine> MakeBareTerminalMachine(FrameObserver* observer) {
    auto host = std::make_unique<PosixTerminalHost>(true);
    TerminalHost& terminal = *host;
    return std::make_unique<BareTerminalMachine>(std::move(host), terminal, STDOUT_FILENO,
                                                 observer);
}

std::unique_ptr<Machine> MakeBareTerminalMachineOn(TerminalHost& host, int consoleFd,
                                                   FrameObserver* observer) {
    return std::make_unique<BareTerminalMachine>(nullptr, host, consoleFd, observer);
}
