#include "windows_machine.h"

#include <windows.h>

#include <timeapi.h>  // after windows.h, which it needs

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console_picture.h"
#include "console_session.h"
#include "desktop_window.h"
#include "platform/core/platform.h"
#include "platform/display/presented_machine.h"
#include "platform/display/window_screen.h"
#include "platform/host/host_console.h"
#include "platform/host/host_io.h"
#include "platform/host/picture_refusal.h"
#include "windows_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the kept text screen looks for a key: well within a refresh.
constexpr auto KeptScreenNap = std::chrono::milliseconds(4);
// While nothing else comes, a wait for a key still looks this often.
constexpr DWORD InputNap = 5;

constexpr char TerminalAsked[] = "duskhorizon: --terminal: ";

// Windows' timers tick every 15.6 ms unless asked for milliseconds: the 70 Hz
// refreshes, 14.3 ms apart, need them for the program's life.
struct MillisecondTimers {
    MillisecondTimers() { timeBeginPeriod(1); }
    MillisecondTimers(const MillisecondTimers&) = delete;
    MillisecondTimers& operator=(const MillisecondTimers&) = delete;
    ~MillisecondTimers() { timeEndPeriod(1); }
};

// The console's cells are its font's shape, where it tells it.
CellShape ConsoleCellShape() {
    CONSOLE_FONT_INFOEX font{};
    font.cbSize = sizeof font;
    if (GetCurrentConsoleFontEx(GetStdHandle(STD_OUTPUT_HANDLE), FALSE, &font) &&
        font.dwFontSize.X > 0 && font.dwFontSize.Y > 0) {
        return {font.dwFontSize.X, font.dwFontSize.Y};
    }
    return {};
}

bool Held(int virtualKey) {
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

KeyModifiers ModifiersHeld() {
    return {Held(VK_CONTROL), Held(VK_MENU)};
}

class WindowsMachine : public PresentedMachine {
  public:
    explicit WindowsMachine(WindowsChoice choice) : choice_(choice) {
        console_.console.isTerminal = session_.IsConsole();
        // A console painted with the console API has the 16 colours of
        // text mode, which its own palette shows as a VGA does by default.
        console_.console.colours = !session_.IsConsole()     ? TerminalColours::NoEscapes
                                   : session_.TakesEscapes() ? TerminalColours::TrueColour
                                                             : TerminalColours::Sixteen;
    }

    ConsoleView& Console() override { return console_; }

    // Mode 13h is the window, or where none can be opened (or none is
    // asked for), the console itself; where neither can show it, the mode
    // is not taken.
    bool TakesMode(uint8_t mode) override {
        if (mode != GraphicsMode) {
            return true;
        }
        if (choice_.window) {
            OpenWindow();
            if (window_) {
                return true;
            }
        }
        return ShowConsolePicture();
    }

    void ModeChanged(uint8_t mode) override {
        screen_.SetTextMode(mode != GraphicsMode);
        if (!screen_.TextMode()) {
            return;
        }
        if (TextModeInWindow()) {
            ShowTextMode();
        } else {
            CloseWindow();
            HideConsolePicture();
        }
    }

    void PollInput() override {
        AnswerHost();
        display_.PresentIfDue();
    }

    void WaitForInput() override {
        WaitForHost(Clock::now() + std::chrono::milliseconds(InputNap));
        PollInput();
    }

    void Sleep(uint16_t milliseconds) override { display_.Sleep(milliseconds); }
    uint64_t Milliseconds() override { return HostMilliseconds(); }

    void Ending(int code) override {
        if (KeepsTextScreen(code)) {
            KeepTextScreenUntilDismissed();
        }
        CloseWindow();
        HideConsolePicture();
        session_.DiscardTyped();
        console_.Finish();
        if (!windowFailure_.empty()) {
            SayWhyNoPicture(WindowFailedReason(windowFailure_));
        }
        if (!choice_.window && !consoleRefusal_.empty()) {
            SayWhyNoPicture(TerminalAsked + consoleRefusal_);
        }
    }

  private:
    PacedPresenter& Presenter() override { return display_; }

    // Everything the host has to say, without waiting: the window's
    // messages, the console's keys and breaks, the blink's phase.
    void AnswerHost() {
        HandleWindowMessages();
        if (window_) {
            window_->HidePointerAtRest();
        }
        session_.ReadKeys();
        NoteBlinkPhase();
        breaks_.ActOn();
    }

    // Until `when`, or sooner: a message for the window, a key in the
    // console or a break ends the wait at once.
    void WaitForHost(Clock::time_point when) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
        if (left.count() <= 0) {
            return;
        }
        HANDLE handles[2] = {breaks_.Event(), session_.Input()};
        DWORD count = handles[1] ? 2 : 1;
        MsgWaitForMultipleObjectsEx(count, handles, static_cast<DWORD>(left.count()), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }

    HostWaiting Waiting() {
        auto wait = [this](Clock::time_point when) { WaitForHost(when); };
        return {Clock::now, wait, wait, {}};
    }

    void OpenWindow() {
        if (window_ || !choice_.window) {
            return;
        }
        window_ = DesktopWindow::Open(
            {[this] { CloseAsked(); },
             [this](unsigned virtualKey, bool repeat) { KeyDown(virtualKey, repeat); },
             [this](wchar_t character) { Typed(character); }, [this] { display_.Changed(); }},
            windowFailure_);
        if (window_) {
            window_->Show(choice_.fullScreen);
            display_.Show();
        }
    }

    void CloseWindow() {
        display_.Hide();
        window_.reset();
    }

    void CloseAsked() {
        closeAsked_ = true;
        NoteBreak();
    }

    void KeyDown(unsigned virtualKey, bool repeat) {
        KeyModifiers modifiers = ModifiersHeld();
        if (IsFullScreenToggle(virtualKey, modifiers)) {
            if (!repeat) {
                ToggleFullScreen();
            }
        } else if (IsBreakKey(virtualKey, modifiers)) {
            NoteBreak();
        } else if (std::optional<BiosKey> bios = BiosKeyForVirtualKey(virtualKey, modifiers)) {
            PushKeystroke(bios->character, bios->scanCode);
        }
        keptScreenDismissed_ =
            keptScreenDismissed_ || (!repeat && DismissesTheKeptScreen(virtualKey, modifiers));
    }

    // Control characters (Enter's, Ctrl+C's) give nothing: their keys did.
    void Typed(wchar_t character) {
        for (const BiosKey& key : BiosKeysForCharacter(character)) {
            PushKeystroke(key.character, key.scanCode);
        }
    }

    void ToggleFullScreen() {
        window_->ToggleFullScreen();
        display_.Changed();
    }

    bool Present(bool /*wholeScreen*/) {
        if (consolePicture_.Up()) {
            consolePicture_.Draw(GraphicsMemoryView(), DacView());
            return true;
        }
        if (!window_) {
            return false;
        }
        WindowPixels frame = window_->Begin();
        if (!frame.pixels) {
            return false;
        }
        screen_.Draw(frame.pixels, frame.width, frame.height, frame.pitch);
        window_->Put();
        return true;
    }

    // --- The picture in the console --------------------------------------------

    bool ShowConsolePicture() {
        if (!session_.TakesEscapes()) {
            consoleRefusal_ = session_.IsConsole()
                                  ? "this console takes no escape sequences (Windows 10 and "
                                    "later draw the picture in theirs)"
                                  : "there is no console to draw in";
            return false;
        }
        if (!ConsolePicture::Fits(ConsoleSize)) {
            consoleRefusal_ = "the console is smaller than " +
                              std::to_string(SmallestPictureColumns) + " x " +
                              std::to_string(SmallestPictureRows);
            return false;
        }
        // What the program writes to the console meanwhile waits for the
        // picture to go; the bell still rings.
        console_.console.Hold([] { WriteAll(1, "\a"); });
        consolePicture_.PutUp();
        display_.Show();
        return true;
    }

    void HideConsolePicture() {
        if (consolePicture_.Up()) {
            display_.Hide();
            consolePicture_.TakeDown();
            console_.console.Release();
        }
    }

    static bool ConsoleSize(int& columns, int& rows) { return TerminalSize(1, columns, rows); }

    // --- Text mode in the window --------------------------------------------
    // Where there is no console (started from Explorer, or with its output
    // redirected), text mode shows in the window as a VGA shows it, and the
    // text screen the run ends on stays there, as on DOS, until a key or a
    // close. From a console, the console shows it.

    bool TextModeInWindow() const { return !console_.console.isTerminal; }

    void ShowTextMode() {
        if (window_) {
            screen_.TextModeShown();
        }
    }

    void TextChanged() { screen_.TextChanged(window_ != nullptr); }
    void NoteBlinkPhase() { screen_.NoteBlinkPhase(window_ != nullptr); }

    // Not after a close of the window or of the console.
    bool KeepsTextScreen(int code) const {
        return TextModeInWindow() && screen_.TextMode() && code >= 0 && !closeAsked_ &&
               !breaks_.Closed();
    }

    void KeepTextScreenUntilDismissed() {
        if (!window_) {
            OpenWindow();  // a refusal at start-up, before any mode was set
            ShowTextMode();
        }
        if (!window_) {
            return;
        }
        keptScreenDismissed_ = false;
        while (!keptScreenDismissed_ && !closeAsked_ && !breaks_.Closed()) {
            AnswerHost();
            display_.PresentIfDue();
            WaitForHost(Clock::now() + KeptScreenNap);
        }
    }

    // -------------------------------------------------------------------------

    // Destroyed from the last: the window goes before the console is given back.
    ConsoleSession session_;
    ConsoleBreaks breaks_;
    MillisecondTimers timers_;
    TellingConsoleView console_{1, [this] { TextChanged(); }};
    // Before the console's modes go back: its own screen comes back first.
    ConsolePicture consolePicture_{[](std::string_view bytes) { WriteAll(1, bytes); }, ConsoleSize,
                                   ConsoleCellShape()};
    std::string consoleRefusal_;  // why the console could not show mode 13h
    WindowsChoice choice_;
    std::unique_ptr<DesktopWindow> window_;
    bool closeAsked_ = false;
    bool keptScreenDismissed_ = false;
    std::string windowFailure_;  // Windows' reason, where mode 13h found no window
    PacedPresenter display_{[this](bool wholeScreen) { return Present(wholeScreen); },
                            [this] { AnswerHost(); }, Waiting()};
    WindowScreen screen_{display_};  // after the presenter, which it tells of changes
};

}  // namespace

std::unique_ptr<Machine> MakeWindowsMachine(WindowsChoice choice) {
    return std::make_unique<WindowsMachine>(choice);
}
