#include "window_machine.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display_loss.h"
#include "full_screen.h"
#include "platform/core/platform.h"
#include "platform/display/presented_machine.h"
#include "platform/display/window_screen.h"
#include "platform/host/host_console.h"
#include "platform/host/host_io.h"
#include "platform/host/host_signals.h"
#include "platform/host/posix_terminal_host.h"
#include "platform/terminal/terminal_waiting.h"
#include "platform/terminal/typed_keys.h"
#include "sdl_keys.h"
#include "window_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char WindowTitle[] = "Dusk Horizon";
// How often the kept text screen looks for a key: well within a refresh.
constexpr auto KeptScreenNap = std::chrono::milliseconds(4);
// The pointer leaves the picture once the mouse has been still this long.
constexpr auto PointerRestsAfter = std::chrono::seconds(1);

// SDL's video, from WindowDisplayAvailable to the machine's end.
struct SdlVideo {
    SdlVideo() = default;
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    ~SdlVideo() {
        StopWatchingTheDisplayConnection();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
};

struct WindowCloser {
    void operator()(SDL_Window* window) const {
        SDL_StopTextInput();
        SDL_DestroyWindow(window);
        SDL_PumpEvents();  // let the desktop see it go before the terminal takes over
    }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowCloser>;

// The ways tried to give a window its frames, the cheapest first: on X11
// the window surface takes a twentieth of a streaming texture's CPU with
// software GL (docs/window-frames.md).
std::vector<FramePath> framePaths = {FramePath::WindowSurface, FramePath::StreamingTexture};

// The largest whole multiple of the screen at 4:3 (320 x 240) within 90%
// of the desktop.
void FirstSize(int& width, int& height) {
    constexpr int FourByThreeHeight = ScreenWidth * 3 / 4;
    SDL_Rect usable{0, 0, 640, 480};
    SDL_GetDisplayUsableBounds(0, &usable);
    int multiple = std::max(
        1, std::min(usable.w * 9 / 10 / ScreenWidth, usable.h * 9 / 10 / FourByThreeHeight));
    width = ScreenWidth * multiple;
    height = FourByThreeHeight * multiple;
}

// A window and its way to frames, which lets go of it before it goes.
struct FramedWindow {
    WindowHandle window;
    WindowFrame frame;
};

// A window, hidden until shown (in full screen first where asked, so it
// never shows at its first size first), that can show frames; none, with
// `why`, where it could not be created or could never show one.
std::unique_ptr<FramedWindow> CreateFramedWindow(std::string& why) {
    int width, height;
    FirstSize(width, height);
    auto framed = std::make_unique<FramedWindow>();
    framed->window.reset(
        SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!framed->window) {
        const char* error = SDL_GetError();
        why = std::string("SDL could not create one: ") + (*error ? error : "it gave no reason");
        return nullptr;
    }
    if (!framed->frame.Take(framed->window.get(), framePaths, why)) {
        return nullptr;
    }
    return framed;
}

// The window made at start-up to learn that the desktop shows its frames,
// kept hidden for the machine, which takes it when it is built.
FramedWindow* probedWindow = nullptr;

class WindowMachine : public PresentedMachine {
  public:
    // The terminal the program was started from stays the console, and is
    // part of the keyboard: what is typed there is read as keys, as the
    // bare terminal reads them, never echoed over the console nor left for
    // the shell.
    WindowMachine(FrameObserver* observer, bool fullScreen)
        : observer_(observer), startsFullScreen_(fullScreen) {
        host_.TakeKeyboard();
    }

    ConsoleView& Console() override { return console_; }

    // Mode 13h is the window: where it cannot be opened, the mode is not taken.
    bool TakesMode(uint8_t mode) override {
        if (mode == GraphicsMode) {
            OpenWindow();
            return window_ != nullptr;
        }
        return true;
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
        }
    }

    void PollInput() override {
        HandleEvents();
        HidePointerAtRest();
        ReadTypedKeys();
        NoteBlinkPhase();
        display_.PresentIfDue();
        signals_.ActOn();
    }

    void WaitForInput() override {
        SDL_Event event;
        if (window_ && SDL_WaitEventTimeout(&event, 5)) {
            Handle(event);
        } else if (!window_ && host_.KeyboardTaken()) {
            host_.Wait(host_.Now() + std::chrono::milliseconds(50), true);  // read with the rest
        } else if (!window_) {
            WaitForTypedKey(host_);
        }
        PollInput();
    }

    void Sleep(uint16_t milliseconds) override { display_.Sleep(milliseconds); }
    uint64_t Milliseconds() override { return HostMilliseconds(); }

    void Ending(int code) override {
        signals_.EndingBegins();
        if (KeepsTextScreen(code)) {
            KeepTextScreenUntilDismissed();
        }
        CloseWindow();
        if (host_.KeyboardTaken()) {
            host_.DiscardInput();
        }
        host_.GiveKeyboardBack();
        console_.Finish();
        if (!windowFailure_.empty()) {
            SayWhyNoPicture(WindowFailedReason(windowFailure_));
        }
    }

  private:
    PacedPresenter& Presenter() override { return display_; }

    void OpenWindow() {
        if (window_) {
            return;
        }
        window_ = probed_ ? std::move(probed_) : CreateFramedWindow(windowFailure_);
        if (window_) {
            fullScreen_ = FullScreen{};  // a new window's own
            fullScreen_.Set(window_->window.get(), startsFullScreen_);
            SDL_ShowWindow(window_->window.get());
            SDL_StartTextInput();
            pointerMoved_ = Clock::now();
            display_.Show();
        }
    }

    void CloseWindow() {
        display_.Hide();
        window_.reset();
    }

    bool Present(bool wholeScreen) {
        if (!window_) {
            return false;
        }
        Clock::time_point began = Clock::now();
        FramePixels frame = window_->frame.Begin();
        if (!frame.pixels) {
            return false;
        }
        screen_.Draw(frame.pixels, frame.width, frame.height, frame.pitch);
        window_->frame.Show();
        if (observer_) {
            double drawn = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
            observer_->FrameDrawn(drawn, 0, wholeScreen);
        }
        return true;
    }

    // --- Text mode in the window --------------------------------------------
    // Where the console is no terminal (started from a desktop's menu, or
    // with its output redirected), text mode shows in the window as a VGA
    // shows it, and the text screen the run ends on stays there, as on DOS,
    // until a key or a close. From a terminal, the terminal shows it.

    bool TextModeInWindow() const { return !console_.console.isTerminal; }

    void ShowTextMode() {
        if (window_) {
            screen_.TextModeShown();
        }
    }

    void TextChanged() { screen_.TextChanged(window_ != nullptr); }

    // The blink and the cursor: the next refresh draws text memory again
    // when their phase has moved on.
    void NoteBlinkPhase() { screen_.NoteBlinkPhase(window_ != nullptr); }

    // Not after a close of the window, a signal or a failure.
    bool KeepsTextScreen(int code) const {
        return TextModeInWindow() && screen_.TextMode() && code >= 0 && !closeAsked_ &&
               !signals_.EndedTheRun();
    }

    void KeepTextScreenUntilDismissed() {
        if (!window_) {
            OpenWindow();  // a refusal at start-up, before any mode was set
            ShowTextMode();
        }
        if (!window_) {
            return;
        }
        if (observer_) {
            observer_->TextScreenKept();
        }
        // Polled, never waited for: on X11, a wait that takes an event
        // wakes itself with an event sent to the window from a second
        // connection, which the server may take after the window has gone,
        // and that X error would end the process with 1.
        bool dismissed = false;
        while (!dismissed) {
            SDL_Event event;
            while (!dismissed && SDL_PollEvent(&event)) {
                NotePointer(event);
                dismissed = Dismisses(event);
            }
            HidePointerAtRest();
            NoteBlinkPhase();
            display_.PresentIfDue();
            if (!dismissed) {
                std::this_thread::sleep_for(KeptScreenNap);
            }
        }
    }

    // Any key the program could read, or a close; Alt+Enter and F11 still toggle.
    bool Dismisses(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                EndTheRunIfTheDisplayWasLost(window_ ? window_->window.get() : nullptr);
                return true;
            case SDL_WINDOWEVENT:
                display_.Changed();
                return event.window.event == SDL_WINDOWEVENT_CLOSE;
            case SDL_KEYDOWN:
                if (IsFullScreenToggle(event.key.keysym.sym, event.key.keysym.mod)) {
                    ToggleFullScreen();
                    return false;
                }
                return !event.key.repeat &&
                       DismissesTheKeptScreen(event.key.keysym.sym, event.key.keysym.mod);
            case SDL_TEXTINPUT:
                return true;
            default:
                return false;
        }
    }

    // -------------------------------------------------------------------------

    void ToggleFullScreen() {
        fullScreen_.Toggle(window_->window.get());
        display_.Changed();
    }

    // Shown while the mouse moves, hidden over the picture once it rests.
    void NotePointer(const SDL_Event& event) {
        if (event.type == SDL_MOUSEMOTION) {
            pointerMoved_ = Clock::now();
            if (!pointerShown_) {
                SDL_ShowCursor(SDL_ENABLE);
                pointerShown_ = true;
            }
        }
    }

    void HidePointerAtRest() {
        if (pointerShown_ && window_ && Clock::now() - pointerMoved_ >= PointerRestsAfter) {
            SDL_ShowCursor(SDL_DISABLE);
            pointerShown_ = false;
        }
    }

    void ReadTypedKeys() {
        if (host_.KeyboardTaken()) {
            typed_.Read();
        }
    }

    void HandleEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            Handle(event);
        }
    }

    void Handle(const SDL_Event& event) {
        NotePointer(event);
        switch (event.type) {
            case SDL_QUIT:
                EndTheRunIfTheDisplayWasLost(window_ ? window_->window.get() : nullptr);
                closeAsked_ = true;
                NoteBreak();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    closeAsked_ = true;
                    NoteBreak();
                }
                display_.Changed();  // resized, exposed: draw again
                break;
            case SDL_KEYDOWN:
                HandleKey(event.key.keysym.sym, event.key.keysym.mod);
                break;
            case SDL_TEXTINPUT:
                for (const BiosKey& key : BiosKeysForText(event.text.text)) {
                    PushKeystroke(key.character, key.scanCode);
                }
                break;
            default:
                break;
        }
    }

    void HandleKey(SDL_Keycode key, uint16_t modifiers) {
        if (IsFullScreenToggle(key, modifiers)) {
            ToggleFullScreen();
        } else if (IsBreakKey(key, modifiers)) {
            NoteBreak();
        } else if (std::optional<BiosKey> bios = BiosKeyForKeyDown(key, modifiers)) {
            PushKeystroke(bios->character, bios->scanCode);
        }
    }

    // Destroyed from the last: the window goes before SDL does.
    SdlVideo video_;
    PosixTerminalHost host_{false};
    TypedKeys typed_{host_};
    TellingConsoleView console_{STDOUT_FILENO, [this] { TextChanged(); }};
    HostSignals signals_;
    FrameObserver* observer_;
    bool startsFullScreen_;
    std::unique_ptr<FramedWindow> probed_{std::exchange(probedWindow, nullptr)};
    std::unique_ptr<FramedWindow> window_;
    FullScreen fullScreen_;
    Clock::time_point pointerMoved_ = Clock::now();
    bool pointerShown_ = true;
    bool closeAsked_ = false;
    std::string windowFailure_;  // SDL's reason, where mode 13h found no window
    PacedPresenter display_{[this](bool wholeScreen) { return Present(wholeScreen); },
                            [this] {
                                HandleEvents();
                                ReadTypedKeys();
                                NoteBlinkPhase();
                                signals_.ActOn();
                            },
                            WaitingOn(host_, [this] { return host_.KeyboardTaken(); })};
    WindowScreen screen_{display_};  // after the presenter, which it tells of changes
};

// The display libwayland connects to where WAYLAND_DISPLAY is unset.
constexpr char DefaultWaylandDisplay[] = "wayland-0";

bool IsRealDisplayDriver(const char* driver) {
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "evdev") != 0;
}

}  // namespace

bool WindowDisplayAvailable(DisplayFound& found) {
    const char* x11Display = std::getenv("DISPLAY");
    // A Wayland display is reached through XDG_RUNTIME_DIR, or a full path.
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const char* driverAsked = std::getenv("SDL_VIDEODRIVER");
    found.asked = driverAsked && *driverAsked;
    if (driverAsked && std::strcmp(driverAsked, "wayland") == 0) {
        // Wayland's display, whatever DISPLAY says: where none is named,
        // libwayland's own.
        x11Display = nullptr;
        waylandDisplay = waylandDisplay ? waylandDisplay : DefaultWaylandDisplay;
    }
    bool x11 = x11Display != nullptr;
    bool wayland =
        waylandDisplay && (std::getenv("XDG_RUNTIME_DIR") != nullptr || waylandDisplay[0] == '/');
    if (!x11 && !wayland) {
        if (waylandDisplay) {
            found.name = waylandDisplay;
            found.failure = "XDG_RUNTIME_DIR is unset";
        }
        return false;  // nothing to reach: don't wake SDL at all (libwayland would say so itself)
    }
    found.name = x11 ? x11Display : waylandDisplay;
    // Only the kind of display there is: trying the other prints noise
    // (libwayland complains on a plain X desktop). With both (XWayland), X11,
    // whose window surface is the cheapest way to frames. SDL_VIDEODRIVER
    // still wins.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland", SDL_HINT_DEFAULT);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT stays a Ctrl-Break of ours
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        found.failure = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "wayland") == 0 && wayland) {
        found.name = waylandDisplay;  // SDL_VIDEODRIVER chose it over DISPLAY
    }
    EndTheRunWhenTheDisplayIsLost(driver, found.name);
    std::string why;
    if (!IsRealDisplayDriver(driver) || SDL_GetNumVideoDisplays() < 1) {
        found.failure = IsRealDisplayDriver(driver)
                            ? "it has no screen"
                            : std::string("SDL's video driver ") + (driver ? driver : "(none)") +
                                  " shows nothing";
    } else if (std::unique_ptr<FramedWindow> window = CreateFramedWindow(why)) {
        WatchTheDisplayConnection(window->window.get());
        probedWindow = window.release();
        return true;
    } else {
        found.failure = why;
        found.reached = true;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return false;
}

void TryFramePaths(std::vector<FramePath> paths) {
    framePaths = std::move(paths);
}

std::unique_ptr<Machine> MakeWindowMachine(FrameObserver* observer, bool fullScreen) {
    return std::make_unique<WindowMachine>(observer, fullScreen);
}
