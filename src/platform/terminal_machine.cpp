/*
 * Runs a machine whose graphics mode is drawn with text cells in a terminal and whose keys come
 * from standard input. Changes to graphics memory or the palette set changed_; a frame is then
 * rendered, compared with the cells already sent and put in backlog_, which leaves through
 * non-blocking writes. The next frame is built only once backlog_ is empty, so a slow terminal
 * loses frames instead of falling behind. Signal handlers merely set flags, which are acted on
 * from PollInput, Sleep and the wait for a refresh. The terminal's settings are recorded before
 * they are changed, and Suspend and Ending put them back.
 */
#include "terminal_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console_machine.h"
#include "platform.h"
#include "refresh.h"
#include "terminal_keys.h"
#include "terminal_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

// An ESC byte may be the Esc key or the start of a longer key sequence; after this long without
// more input it is taken as it stands.
constexpr auto EscTimeout = std::chrono::milliseconds(50);
// The cap on a single wait, so that signal flags and due refreshes are looked at often.
constexpr auto LongestNap = std::chrono::milliseconds(10);

constexpr char EnterPicture[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char LeavePicture[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// A handler may interrupt any code, and little can be called from it, so it only sets a flag.
// ActOnTerminalSignals does the work later in the normal flow.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspendAsked = 0;
volatile std::sig_atomic_t continued = 0;

void NoteResize(int) {
    resized = 1;
}
void NoteSuspend(int) {
    suspendAsked = 1;
}
void NoteContinue(int) {
    continued = 1;
}

// The flags stay zero, without SA_RESTART, so a signal can make a blocked call fail with EINTR;
// the write loops here try again when it does.
void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// On failure the arguments keep their values, which FitPicture relies on for its 80 x 25 fallback.
bool TerminalSize(int& columns, int& rows) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return false;
    }
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

bool TerminalHasTrueColour() {
    const char* colourTerm = std::getenv("COLORTERM");
    return colourTerm &&
           (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
}

// Writes all of `bytes`, waiting for the terminal when it is full.
void WriteAll(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd output{STDOUT_FILENO, POLLOUT, 0};
            poll(&output, 1, 100);
        } else {
            return;
        }
    }
}

class TerminalMachine : public ConsoleMachine {
  public:
    explicit TerminalMachine(TerminalFigures* figures)
        : figures_(figures), trueColour_(TerminalHasTrueColour()) {
        // Both reads come before TakeKeyboard, which builds its settings from found_; these copies
        // are also what is put back later.
        tcgetattr(STDIN_FILENO, &found_);
        outputFlags_ = fcntl(STDOUT_FILENO, F_GETFL);
        Handle(SIGWINCH, NoteResize);
        Handle(SIGTSTP, NoteSuspend);
        Handle(SIGCONT, NoteContinue);
        TakeKeyboard();
    }

    bool TakesMode(uint8_t /*mode*/) override { return true; }

    void ModeChanged(uint8_t mode) override {
        if (mode == GraphicsMode) {
            ShowPicture();
        } else {
            HidePicture();
        }
    }

    void GraphicsChanged(int /*offset*/, int /*count*/, bool wholeScreen) override {
        changed_ = true;
        // A whole new screen is drawn at once after waiting for the refresh, which holds the
        // caller to the display's pace. Smaller changes only set changed_ and are drawn together
        // by RefreshIfDue.
        if (wholeScreen && picture_) {
            WaitForRefresh();
            bool drawn = DrawFrame();
            if (figures_ && drawn && figures_->animationEndMs < 0) {
                ++figures_->animationFramesDrawn;
                if (figures_->firstAnimationFrameMs < 0) {
                    figures_->firstAnimationFrameMs = SinceMade();
                }
            }
        }
    }

    void DacChanged(int /*firstEntry*/, int /*entries*/) override { changed_ = true; }

    // Console output while the picture is up goes to the normal screen once
    // the picture is gone ("^C" after a Ctrl-Break during the animation).
    void ConsoleWritten(std::string_view bytes) override {
        if (picture_) {
            // The attribute is kept with the text because the current one may differ by the time
            // HidePicture writes it.
            deferred_.push_back({std::string(bytes), CurrentAttribute()});
        } else {
            ConsoleMachine::ConsoleWritten(bytes);
        }
    }

    void Bell() override {
        if (picture_) {
            // The bell queues behind unsent frame bytes; written directly, it could land inside a
            // half-sent escape sequence.
            backlog_ += '\a';
            SendBacklog();
        } else {
            ConsoleMachine::Bell();
        }
    }

    void PollInput() override {
        ActOnTerminalSignals();
        ReadKeys();
        RefreshIfDue();
        ConsoleMachine::PollInput();
    }

    void WaitForInput() override {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, static_cast<int>(LongestNap.count()));
        PollInput();
    }

    // Keys typed meanwhile stay with the terminal, as they stay in the BIOS
    // buffer: what the program does not take, the shell gets.
    void Sleep(uint16_t milliseconds) override {
        // The first pause ends the animation for the figures, and GraphicsChanged stops counting
        // its frames from then on.
        if (figures_ && figures_->animationEndMs < 0) {
            figures_->animationEndMs = SinceMade();
        }
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < until) {
            ActOnTerminalSignals();
            // The base class's version is called on purpose: this class's PollInput would also
            // read the keys.
            ConsoleMachine::PollInput();
            RefreshIfDue();
            Clock::time_point wake = std::min(until, Clock::now() + LongestNap);
            // With a change waiting, the nap is cut short at the next refresh so that the frame is
            // not late.
            if (picture_ && changed_) {
                wake = std::min(wake, refresh_.next);
            }
            std::this_thread::sleep_until(wake);
        }
    }

    void Ending(int code) override {
        // The picture goes first, so that deferred output reaches the normal screen before the
        // base class ends the machine.
        HidePicture();
        GiveKeyboardBack();
        for (int signal : {SIGWINCH, SIGTSTP, SIGCONT}) {
            Handle(signal, SIG_DFL);
        }
        ConsoleMachine::Ending(code);
    }

  private:
    struct DeferredOutput {
        std::string bytes;
        uint8_t attribute;
    };

    double SinceMade() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - made_).count();
    }

    // --- The terminal's modes ------------------------------------------------

    // Keys one by one, unechoed; Ctrl+C still a SIGINT, which is a Ctrl-Break.
    void TakeKeyboard() {
        termios raw = found_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // With both at zero a read returns at once, even with nothing typed.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }

    void GiveKeyboardBack() { tcsetattr(STDIN_FILENO, TCSANOW, &found_); }

    void ShowPicture() {
        if (picture_) {
            return;
        }
        picture_ = true;
        WriteAll(EnterPicture);
        // Frames go out without waiting: a frame the terminal cannot take is skipped.
        fcntl(STDOUT_FILENO, F_SETFL, outputFlags_ | O_NONBLOCK);
        FitPicture();
        refresh_.Restart();
    }

    void HidePicture() {
        if (!picture_) {
            return;
        }
        picture_ = false;
        // Blocking writes come back first so that the rest of backlog_ goes out whole. Cut off
        // inside an escape sequence, it would garble LeavePicture.
        fcntl(STDOUT_FILENO, F_SETFL, outputFlags_);
        WriteAll(backlog_);
        backlog_.clear();
        WriteAll(LeavePicture);
        for (const DeferredOutput& output : deferred_) {
            console_.Written(output.bytes, output.attribute);
        }
        deferred_.clear();
    }

    void FitPicture() {
        int columns = 80, rows = 25;
        TerminalSize(columns, rows);
        cells_.Resize(columns, rows);
        shown_.clear();  // another size: every cell is sent again
        changed_ = true;
    }

    // --- Signals ----------------------------------------------------------------

    void ActOnTerminalSignals() {
        if (suspendAsked) {
            // Cleared before acting, so that a signal arriving meanwhile sets it again and is not
            // lost.
            suspendAsked = 0;
            Suspend();
        }
        if (continued) {
            continued = 0;
            // Reached when the program was stopped other than through Suspend; the shell may have
            // changed the keyboard settings in between.
            TakeKeyboard();
            if (picture_) {
                Redraw();
            }
        }
        if (resized) {
            resized = 0;
            if (picture_) {
                Redraw();
            }
        }
    }

    // Ctrl+Z: the terminal as it was found while stopped, the picture back
    // after. The shell may have taken the terminal before we get here (when
    // the program was started from a script, say): the terminal is given back
    // all the same, without stopping for SIGTTOU halfway.
    void Suspend() {
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGTTOU, &ignore, &previous);
        bool showing = picture_;
        if (showing) {
            fcntl(STDOUT_FILENO, F_SETFL, outputFlags_);
            WriteAll(backlog_);
            backlog_.clear();
            WriteAll(LeavePicture);
        }
        GiveKeyboardBack();
        sigaction(SIGTTOU, &previous, nullptr);
        // The default action has to be back for raise to stop the process; NoteSuspend would only
        // set the flag again.
        Handle(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        // Here again after SIGCONT.
        Handle(SIGTSTP, NoteSuspend);
        TakeKeyboard();
        if (showing) {
            WriteAll(EnterPicture);
            fcntl(STDOUT_FILENO, F_SETFL, outputFlags_ | O_NONBLOCK);
            Redraw();
        }
        // Resuming set this flag through NoteContinue, but the work is already done here; left
        // set, it would cause a second redraw.
        continued = 0;
    }

    void Redraw() {
        // The old frame's remaining bytes and the clear must go out complete, so writes block for
        // a moment. FitPicture then makes the next frame send every cell.
        fcntl(STDOUT_FILENO, F_SETFL, outputFlags_);
        WriteAll(backlog_);
        backlog_.clear();
        WriteAll("\x1b[0m\x1b[2J");
        fcntl(STDOUT_FILENO, F_SETFL, outputFlags_ | O_NONBLOCK);
        FitPicture();
    }

    // --- Drawing ------------------------------------------------------------------

    void WaitForRefresh() {
        refresh_.WaitForNext();
        ActOnTerminalSignals();
    }

    void RefreshIfDue() {
        if (picture_ && changed_ && refresh_.TakeIfDue()) {
            DrawFrame();
        }
    }

    // False when the terminal had not taken the last frame yet: then this one
    // is skipped, never queued, so the animation keeps its pace.
    bool DrawFrame() {
        SendBacklog();
        // A skipped frame leaves changed_ set, so RefreshIfDue tries again later with whatever the
        // memory holds by then.
        if (!backlog_.empty()) {
            if (figures_) {
                ++figures_->framesSkipped;
            }
            return false;
        }
        Clock::time_point began = Clock::now();
        cells_.Render(GraphicsMemoryView(), DacView(), wanted_);
        if (!trueColour_) {
            KeepToStandardColours(wanted_);
        }
        // This sets shown_ to wanted_ before a byte is sent. That holds because backlog_ keeps
        // what is unsent, and no frame is compared until it has all gone.
        backlog_ = DrawChangedCells(shown_, wanted_, cells_.columns, cells_.rows, trueColour_);
        changed_ = false;
        if (figures_) {
            ++figures_->framesDrawn;
            figures_->bytesSent += static_cast<long>(backlog_.size());
            figures_->drawMilliseconds +=
                std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        }
        SendBacklog();
        return true;
    }

    // As much as the terminal takes now; the rest waits for the next refresh.
    void SendBacklog() {
        size_t sent = 0;
        while (sent < backlog_.size()) {
            ssize_t n = write(STDOUT_FILENO, backlog_.data() + sent, backlog_.size() - sent);
            if (n > 0) {
                // EAGAIN ends the loop and the unsent part stays: if 4096 of 5000 bytes are taken,
                // 904 remain, and DrawFrame skips its frame unless they go out first.
                sent += static_cast<size_t>(n);
            } else if (!(n < 0 && errno == EINTR)) {
                break;
            }
        }
        backlog_.erase(0, sent);
    }

    // --- Keys -------------------------------------------------------------------

    void ReadKeys() {
        std::vector<BiosKey> keys;
        char bytes[256];
        for (;;) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (inputEnded_ || poll(&input, 1, 0) <= 0) {
                break;
            }
            ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            // Since poll has just reported something to read, a result of 0 means the end of input
            // and not an idle keyboard. inputEnded_ then keeps later calls from reading or
            // breaking again.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                inputEnded_ = true;
                NoteBreak();  // the end of input: no key can come any more
                break;
            }
            if (n > 0) {
                ParseTerminalKeys(parser_, std::string_view(bytes, static_cast<size_t>(n)), keys);
                lastInput_ = Clock::now();
            }
        }
        // A lone ESC read at 0 ms stays in the parser until a call at 50 ms or later; bytes read
        // before then restart the wait.
        if (HasPendingKey(parser_) && Clock::now() - lastInput_ >= EscTimeout) {
            FlushTerminalKeys(parser_, keys);
        }
        for (const BiosKey& key : keys) {
            PushKeystroke(key.character, key.scanCode);
        }
    }

    TerminalFigures* figures_;
    Clock::time_point made_ = Clock::now();
    bool trueColour_;
    termios found_{};
    int outputFlags_ = 0;
    bool picture_ = false;
    bool changed_ = false;
    RefreshClock refresh_;
    TerminalPicture cells_;
    std::vector<CellColours> shown_;
    std::vector<CellColours> wanted_;
    std::string backlog_;
    std::vector<DeferredOutput> deferred_;
    TerminalKeyParser parser_;
    Clock::time_point lastInput_ = Clock::now();
    bool inputEnded_ = false;
};

}  // namespace

bool TerminalDisplayAvailable() {
    const char* term = std::getenv("TERM");
    int columns = 0, rows = 0;
    // The order matters: TerminalSize must fill in columns and rows before they are compared, and
    // term is tested for null before it is read.
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term && *term &&
           std::strcmp(term, "dumb") != 0 && TerminalSize(columns, rows) &&
           columns >= SmallestPictureColumns && rows >= SmallestPictureRows;
}

std::unique_ptr<Machine> MakeTerminalMachine(TerminalFigures* figures) {
    return std::make_unique<TerminalMachine>(figures);
}
