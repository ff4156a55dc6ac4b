/*
 * Shows graphics memory in an SDL window at the refresh clock's pace and turns SDL's events into
 * keystrokes and breaks. Writes to graphics memory or the DAC set one shared flag, and the next
 * refresh that falls due redraws the whole picture and clears it. The window stands while graphics
 * mode is set; at other times its null pointer sends waiting for input back to ConsoleMachine.
 * WindowDisplayAvailable has to start SDL's video before a machine from MakeWindowMachine can open
 * its window, and Ending shuts SDL down again.
 */
#include "window_machine.h"

#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "console_machine.h"
#include "host_signals.h"
#include "platform.h"
#include "refresh.h"
#include "screen_scaler.h"
#include "sdl_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

// While nothing is to be shown, the desktop is still answered this often.
constexpr auto LongestNap = std::chrono::milliseconds(10);

constexpr char WindowTitle[] = "Dusk Horizon";

// The masks are compared, not SDL's format number, and the top byte is ignored, so a layout with
// alpha there passes as well.
bool IsXrgb(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000 &&
           format->Gmask == 0x0000FF00 && format->Bmask == 0x000000FF;
}

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class WindowMachine : public ConsoleMachine {
  public:
    // The figures may be null, which turns measuring off. The pointer is kept, so what it points
    // to must outlive the machine.
    explicit WindowMachine(WindowFigures* figures) : figures_(figures) {}

    // Mode 13h is the window: where it cannot be opened, the mode is not taken.
    bool TakesMode(uint8_t mode) override {
        if (mode == GraphicsMode) {
            // Opening happens here and not in ModeChanged because the answer depends on it. With a
            // window already open this does nothing, so setting the mode again keeps the window.
            OpenWindow();
            return window_ != nullptr;
        }
        return true;
    }

    void ModeChanged(uint8_t mode) override {
        if (mode != GraphicsMode) {
            CloseWindow();
        }
    }

    // A whole-screen write waits for the next refresh and is shown by it;
    // anything else is shown by whichever refresh comes next.
    void GraphicsChanged(int /*offset*/, int /*count*/, bool wholeScreen) override {
        // Set even without a window or when the write is shown at once: Present clears it on
        // success, and if it gets no surface the flag stays for a later refresh.
        changed_ = true;
        if (wholeScreen && window_) {
            WaitForRefresh();
            Present();
        }
    }

    // The window holds finished colours, not palette indices, so a palette change alone needs the
    // whole picture drawn again.
    void DacChanged(int /*firstEntry*/, int /*entries*/) override { changed_ = true; }

    void PollInput() override {
        HandleEvents();
        // Comes after the events, so that a resize or exposure just handled can be drawn in the
        // same poll.
        RefreshIfDue();
        ConsoleMachine::PollInput();
    }

    void WaitForInput() override {
        SDL_Event event;
        // The wait ends after 5 ms even without an event. A refresh at 70 Hz comes about every 14
        // ms, so a changed picture still gets its turn through PollInput below.
        if (window_ && SDL_WaitEventTimeout(&event, 5)) {
            Handle(event);
        } else if (!window_) {
            ConsoleMachine::WaitForInput();
        }
        PollInput();
    }

    // Sleeps in short naps with a poll before each, so keys and redraws go on meanwhile. With
    // nothing to show, 25 ms become naps of about 10, 10 and 5 ms. Zero milliseconds return
    // without a poll.
    void Sleep(uint16_t milliseconds) override {
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < until) {
            PollInput();
            Clock::time_point wake = std::min(until, Clock::now() + LongestNap);
            if (window_ && changed_) {
                wake = std::min(wake, refresh_.next);
            }
            std::this_thread::sleep_until(wake);
        }
    }

    // The window goes while SDL's video still runs, then SDL itself, and ConsoleMachine ends last,
    // when no window is left.
    void Ending(int code) override {
        CloseWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        ConsoleMachine::Ending(code);
    }

  private:
    // The largest whole multiple of 320 x 240 within 90% of the desktop.
    void FirstSize(int& width, int& height) {
        // Stands in when SDL cannot tell the bounds: 576 / 320 and 432 / 240 both give 1, so the
        // window is 320 x 240.
        SDL_Rect usable{0, 0, 640, 480};
        SDL_GetDisplayUsableBounds(0, &usable);
        // The tighter direction decides. For 1920 x 1040, 1728 / 320 gives 5 and 936 / 240 gives
        // 3, so the window is 960 x 720. A desktop too small for one multiple still gets 1.
        int multiple = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240));
        width = 320 * multiple;
        height = 240 * multiple;
    }

    void OpenWindow() {
        if (window_) {
            return;
        }
        int width, height;
        FirstSize(width, height);
        window_ = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        SDL_StartTextInput();
        refresh_.Restart();
    }

    void CloseWindow() {
        if (!window_) {
            return;
        }
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        // Present, Sleep and the input methods test this pointer, so it must not outlast the
        // window.
        window_ = nullptr;
        SDL_PumpEvents();  // let the desktop see it go before the terminal takes over
    }

    void WaitForRefresh() {
        refresh_.WaitForNext();
        // A resize that arrived during the wait is handled before the caller draws.
        HandleEvents();
    }

    void RefreshIfDue() {
        // The order matters: the clock is asked last, so no refresh is taken while there is
        // nothing to show.
        if (window_ && changed_ && refresh_.TakeIfDue()) {
            Present();
        }
    }

    // Packs three DAC bytes per entry as 0x00RRGGBB; entry 2 comes from bytes 6, 7 and 8. The full
    // table is rebuilt for each frame, so DacChanged need not note which entries changed.
    void LoadColours() {
        const uint8_t* dac = DacView();
        for (int entry = 0; entry < 256; ++entry) {
            auto eight = [](uint8_t level) { return uint32_t{EightBitLevel(level)}; };
            colours_[entry] = eight(dac[3 * entry]) << 16 | eight(dac[3 * entry + 1]) << 8 |
                              eight(dac[3 * entry + 2]);
        }
    }

    void Present() {
        // Fetched anew for each frame, because SDL discards the old surface when the window is
        // resized.
        SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
        if (!surface) {
            return;
        }
        Clock::time_point began = Clock::now();
        if (surface->w != scaler_.outputWidth || surface->h != scaler_.outputHeight) {
            scaler_.Resize(surface->w, surface->h);
        }
        LoadColours();
        // In the scaler's own pixel layout the picture is drawn straight into the surface. SDL's
        // pitch counts bytes and the scaler's counts pixels, hence the division by 4.
        if (IsXrgb(surface->format)) {
            SDL_LockSurface(surface);
            scaler_.Draw(GraphicsMemoryView(), colours_, static_cast<uint32_t*>(surface->pixels),
                         surface->pitch / 4);
            SDL_UnlockSurface(surface);
        } else {
            staging_.resize(static_cast<size_t>(surface->w) * surface->h);
            scaler_.Draw(GraphicsMemoryView(), colours_, staging_.data(), surface->w);
            // Despite its name RGB888 takes four bytes a pixel in SDL2, the same layout as the
            // staging rows, which have no padding.
            SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGB888, staging_.data(),
                              surface->w * 4, surface->format->format, surface->pixels,
                              surface->pitch);
        }
        SDL_UpdateWindowSurface(window_);
        changed_ = false;
        Clock::time_point ended = Clock::now();
        // The time counted covers scaling and presenting, not the wait for the refresh, which is
        // over before Present starts its clock.
        if (figures_) {
            if (figures_->framesShown++ == 0) {
                figures_->firstFrameMilliseconds = MillisecondsBetween(figures_->start, ended);
                figures_->cpuMillisecondsAtFirstFrame = ProcessCpuMilliseconds();
            }
            figures_->drawMilliseconds += MillisecondsBetween(began, ended);
        }
    }

    void ToggleFullScreen() {
        // SDL's desktop flag includes the bit of plain full screen, so a window in either kind
        // goes back to normal.
        bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        changed_ = true;
    }

    void HandleEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            Handle(event);
        }
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                // Closing the window counts as a break, like the break key; the window itself
                // stays until the mode changes or the program ends.
                NoteBreak();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    NoteBreak();
                }
                changed_ = true;  // resized, exposed: draw again
                break;
            case SDL_KEYDOWN:
                HandleKey(event.key.keysym.sym, event.key.keysym.mod);
                break;
            case SDL_TEXTINPUT:
                // One text event can carry several characters, and each becomes a keystroke of its
                // own.
                for (const BiosKey& key : BiosKeysForText(event.text.text)) {
                    PushKeystroke(key.character, key.scanCode);
                }
                break;
            default:
                break;
        }
    }

    void HandleKey(SDL_Keycode key, uint16_t modifiers) {
        // The toggle and the break key are tested first, so neither reaches the program as a
        // keystroke. Typed characters arrive separately, as SDL_TEXTINPUT.
        if (IsFullScreenToggle(key, modifiers)) {
            ToggleFullScreen();
        } else if (IsBreakKey(key, modifiers)) {
            NoteBreak();
        } else if (std::optional<BiosKey> bios = BiosKeyForKeyDown(key, modifiers)) {
            PushKeystroke(bios->character, bios->scanCode);
        }
    }

    WindowFigures* figures_;
    SDL_Window* window_ = nullptr;
    ScreenScaler scaler_;
    uint32_t colours_[256] = {};
    std::vector<uint32_t> staging_;
    bool changed_ = false;
    RefreshClock refresh_;
};

bool IsRealDisplayDriver(const char* driver) {
    // SDL gives null when no video driver is running, and strcmp must not see that.
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "evdev") != 0;
}

}  // namespace

double ProcessCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are joined: 1 s and 250000 us give 1250.0.
    auto milliseconds = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

bool WindowDisplayAvailable() {
    bool x11 = std::getenv("DISPLAY") != nullptr;
    // A Wayland display is reached through XDG_RUNTIME_DIR, or a full path.
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    bool wayland =
        waylandDisplay && (std::getenv("XDG_RUNTIME_DIR") != nullptr || waylandDisplay[0] == '/');
    if (!x11 && !wayland) {
        return false;  // nothing to reach: don't wake SDL at all
    }
    // Only the kind of display there is: trying the other prints noise
    // (libwayland complains on a plain X desktop). SDL_VIDEODRIVER still wins.
    if (x11 != wayland) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland", SDL_HINT_DEFAULT);
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT stays a Ctrl-Break of ours
    // The window's pixels go straight to the display (XShm on X11): a GL
    // renderer behind the window surface would cost ten times the CPU on a
    // software GL, and its libraries most of the memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    // Starting video can succeed without a real display, for instance when SDL_VIDEODRIVER names
    // the dummy driver, so the driver in use is checked afterwards.
    if (!IsRealDisplayDriver(SDL_GetCurrentVideoDriver()) || SDL_GetNumVideoDisplays() < 1) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    return true;
}

std::unique_ptr<Machine> MakeWindowMachine(WindowFigures* figures) {
    return std::make_unique<WindowMachine>(figures);
}
