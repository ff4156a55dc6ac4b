#include "web_machine.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/platform.h"
#include "platform/shared/refresh_clock.h"
#include "platform/shared/vga_colour.h"
#include "platform/text_screen/blink.h"
#include "platform/text_screen/text_screen.h"
#include "platform/window/screen_scaler.h"
#include "web_canvas.h"
#include "web_keys.h"

// The page's side (web_page.js).
extern "C" {
// Yields to the browser until its first animation frame `delayMilliseconds`
// from now or later; one already due goes on at once, after the page's
// waiting events.
void web_wait_for_refresh(double delayMilliseconds);
// Puts `width` x `height` canvas colours on the canvas; `showsPicture`: a
// frame of the program's own, not the blank screen before it.
void web_present(const uint32_t* pixels, int width, int height, int showsPicture);
void web_toggle_full_screen();
// Tells the page the run is over, with its exit code.
void web_run_ended(int code);
// Tells the page the program has taken a key: its line asking for one goes.
void web_key_taken();
}

namespace {

using Clock = RefreshClock::Clock;

constexpr char CanvasSelector[] = "#screen";
// While nothing is to be shown, the page's events are still taken this often.
constexpr uint16_t LongestNapMilliseconds = 10;

double MillisecondsOf(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// What outlives one run: the canvas, what the page has sent and not yet been
// taken, and the text screen that goes on blinking once the program is over.
struct Page {
    ScreenScaler graphicsScaler{ScreenWidth, ScreenHeight};
    ScreenScaler textScaler{TextScreenWidth, TextScreenHeight};
    CanvasSize size{0, 0};
    std::vector<uint32_t> canvas;
    bool layoutChanged = true;
    uint32_t colours[DacEntries] = {};
    std::vector<uint32_t> textPixels = std::vector<uint32_t>(TextScreenWidth * TextScreenHeight);
    // The canvas shows text memory as it stood in this blink phase, unless
    // it has changed since.
    uint64_t textPhaseShown = 0;
    bool textShown = false;
    std::vector<KeyOutcome> waiting;  // keystrokes and breaks for the next PollInput
    Clock::time_point started = Clock::now();
    bool runOver = false;
};

Page& ThePage() {
    static Page page;
    return page;
}

uint64_t RefreshNow(const Page& page) {
    return RefreshAt(MillisecondsOf(Clock::now() - page.started));
}

// The canvas's pixels follow the size CSS gives it (the largest 4:3 area of
// the page), one for each pixel of the screen.
void FitCanvas(Page& page) {
    if (!page.layoutChanged) {
        return;
    }
    double cssWidth = 0;
    double cssHeight = 0;
    emscripten_get_element_css_size(CanvasSelector, &cssWidth, &cssHeight);
    CanvasSize size = CanvasSizeFor(cssWidth, cssHeight, emscripten_get_device_pixel_ratio());
    if (size.width != page.size.width || size.height != page.size.height) {
        emscripten_set_canvas_element_size(CanvasSelector, size.width, size.height);
        page.size = size;
    }
    page.graphicsScaler.Resize(size.width, size.height);
    page.textScaler.Resize(size.width, size.height);
    page.canvas.assign(static_cast<size_t>(size.width) * size.height, 0);
    page.layoutChanged = false;
    page.textShown = false;
}

void PutCanvas(Page& page, bool showsPicture) {
    web_present(page.canvas.data(), page.size.width, page.size.height, showsPicture);
}

void ShowGraphicsScreen(Page& page, bool showsPicture) {
    FitCanvas(page);
    const uint8_t* dac = DacView();
    for (int entry = 0; entry < DacEntries; ++entry) {
        page.colours[entry] = CanvasColour(dac + 3 * entry);
    }
    page.graphicsScaler.Draw(GraphicsMemoryView(), page.colours, page.canvas.data(),
                             page.size.width);
    page.textShown = false;
    PutCanvas(page, showsPicture);
}

// Drawn again only when text memory or the cursor has changed, or the
// blink's phase has moved on.
void ShowTextScreen(Page& page) {
    FitCanvas(page);
    uint64_t refresh = RefreshNow(page);
    if (page.textShown && BlinkPhase(refresh) == page.textPhaseShown) {
        return;
    }
    DrawTextScreen(TextMemoryView(), CursorColumn(), CursorRow(), refresh, page.textPixels.data(),
                   TextScreenWidth);
    std::transform(page.textPixels.begin(), page.textPixels.end(), page.textPixels.begin(),
                   CanvasColourOfXrgb);
    page.textScaler.Draw(page.textPixels.data(), page.canvas.data(), page.size.width);
    page.textShown = true;
    page.textPhaseShown = BlinkPhase(refresh);
    PutCanvas(page, false);
}

// How long until the blink's phase moves on.
double MillisecondsToTheNextBlinkPhase(const Page& page) {
    uint64_t next = (BlinkPhase(RefreshNow(page)) + 1) * CursorBlinkRefreshes;
    double at = static_cast<double>(next) * VgaRefreshMilliseconds;
    return std::max(1.0, at - MillisecondsOf(Clock::now() - page.started));
}

// Text memory as the console model wrote it: the canvas shows it anew.
struct WebConsole : ConsoleView {
    void Written(std::string_view /*bytes*/) override { ThePage().textShown = false; }
    void Cleared() override { ThePage().textShown = false; }
    void TextWritten(int /*offset*/, int /*count*/) override { ThePage().textShown = false; }
    void CursorPlaced() override { ThePage().textShown = false; }
};

// --- The page's events: taken as they come, between the program's yields --

EM_BOOL OnKeyDown(int /*type*/, const EmscriptenKeyboardEvent* event, void* /*data*/) {
    KeyOutcome outcome = OutcomeOfKeyDown(
        {event->key, event->code, event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0});
    if (outcome.kind == KeyOutcome::FullScreenToggle) {
        web_toggle_full_screen();
    } else if (outcome.kind != KeyOutcome::Nothing && !ThePage().runOver) {
        ThePage().waiting.push_back(outcome);
    }
    return outcome.keptFromBrowser;
}

// A click or a tap is a key, for a phone and for a page without the focus.
EM_BOOL OnClick(int /*type*/, const EmscriptenMouseEvent* /*event*/, void* /*data*/) {
    if (!ThePage().runOver) {
        ThePage().waiting.push_back({KeyOutcome::Keystroke, *KeyForName("enter"), false});
    }
    return EM_FALSE;
}

EM_BOOL OnDoubleClick(int /*type*/, const EmscriptenMouseEvent* /*event*/, void* /*data*/) {
    web_toggle_full_screen();
    return EM_TRUE;
}

EM_BOOL OnResize(int /*type*/, const EmscriptenUiEvent* /*event*/, void* /*data*/) {
    Page& page = ThePage();
    page.layoutChanged = true;
    if (page.runOver) {
        ShowTextScreen(page);
    }
    return EM_FALSE;
}

void ListenToThePage() {
    static bool listening = false;
    if (listening) {
        return;
    }
    listening = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKeyDown);
    emscripten_set_click_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, OnClick);
    emscripten_set_dblclick_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE,
                                     OnDoubleClick);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
}

// Once the program is over, the text screen it left goes on blinking: drawn
// on a timer at each phase of the blink, and at no other time.
void OnBlinkAfterTheRun(void* /*data*/) {
    Page& page = ThePage();
    ShowTextScreen(page);
    emscripten_set_timeout(OnBlinkAfterTheRun, MillisecondsToTheNextBlinkPhase(page), nullptr);
}

class WebMachine : public Machine {
  public:
    WebMachine() { ListenToThePage(); }

    ConsoleView& Console() override { return console_; }

    bool TakesMode(uint8_t /*mode*/) override { return true; }

    void ModeChanged(uint8_t mode) override {
        graphics_ = mode == GraphicsMode;
        changed_ = true;
        refresh_.Restart(Clock::now());
    }

    // Waits for the refresh in the browser's animation frame, then shows the
    // frame the write replaces, in that frame's own colours.
    void WholeScreenComing() override {
        if (!graphics_) {
            return;
        }
        Clock::time_point now = Clock::now();
        web_wait_for_refresh(MillisecondsOf(refresh_.TakeNext(now) - now));
        Present(true);
    }

    void GraphicsChanged(int /*offset*/, int /*count*/, bool /*wholeScreen*/) override {
        changed_ = true;
    }
    void DacChanged(int /*firstEntry*/, int /*entries*/) override { changed_ = true; }

    void PollInput() override {
        std::vector<KeyOutcome> waiting;
        waiting.swap(ThePage().waiting);
        for (const KeyOutcome& outcome : waiting) {
            if (outcome.kind == KeyOutcome::Break) {
                NoteBreak();
            } else {
                PushKeystroke(outcome.keystroke.character, outcome.keystroke.scanCode);
            }
        }
        if (!waiting.empty() && !keyTaken_) {
            keyTaken_ = true;
            web_key_taken();
        }
    }

    void WaitForInput() override { Sleep(LongestNapMilliseconds); }

    // Sleeps in the browser, showing the refreshes that come due meanwhile.
    void Sleep(uint16_t milliseconds) override {
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            PresentIfDue();
            Clock::time_point now = Clock::now();
            if (now >= until) {
                return;
            }
            Clock::time_point wake =
                std::min(until, now + std::chrono::milliseconds(LongestNapMilliseconds));
            if (changed_ || !graphics_) {
                wake = std::min(wake, refresh_.next);
            }
            emscripten_sleep(static_cast<unsigned>(std::ceil(MillisecondsOf(wake - now))));
        }
    }

    uint64_t Milliseconds() override {
        return static_cast<uint64_t>(MillisecondsOf(Clock::now() - ThePage().started));
    }

    // The text screen, whatever the mode (a Ctrl-Break in mode 13h shows its
    // "^C" there), blinking from now on without the program.
    void Ending(int code) override {
        Page& page = ThePage();
        page.runOver = true;
        page.waiting.clear();
        page.textShown = false;
        OnBlinkAfterTheRun(nullptr);
        web_run_ended(code);
    }

  private:
    void Present(bool wholeScreen) {
        if (graphics_) {
            ShowGraphicsScreen(ThePage(), wholeScreen && WholeScreenWrites() > 0);
        } else {
            ShowTextScreen(ThePage());
        }
        changed_ = false;
    }

    // Text mode is looked at every refresh: its blink may have moved on.
    void PresentIfDue() {
        if ((changed_ || !graphics_ || ThePage().layoutChanged) &&
            refresh_.TakeIfDue(Clock::now())) {
            Present(false);
        }
    }

    WebConsole console_;
    bool graphics_ = false;
    bool changed_ = true;
    bool keyTaken_ = false;  // the page no longer asks for one
    RefreshClock refresh_;
};

}  // namespace

std::unique_ptr<Machine> MakeWebMachine() {
    return std::make_unique<WebMachine>();
}
