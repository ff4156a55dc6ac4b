#include "web_machine.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/platform.h"
#include "platform/display/dac_colours.h"
#include "platform/display/paced_presenter.h"
#include "platform/display/presented_machine.h"
#include "platform/display/text_presenter.h"
#include "platform/scaler/screen_scaler.h"
#include "platform/shared/refresh_clock.h"
#include "web_canvas.h"
#include "web_keys.h"

// The page's side (web_page.js).
extern "C" {
// Yields to the browser until its next animation frame; says how many
// milliseconds ago that frame began.
double web_wait_for_animation_frame();
// Puts the part `changedLeft`, `changedTop`, `changedWidth` x
// `changedHeight` of `width` x `height` canvas colours on the canvas (the
// rest is there already); `showsPicture`: a frame of the program's own, not
// the blank screen before it; `frame`: the whole-screen writes so far, for
// the benchmark's count of frames a refresh.
void web_present(const uint32_t* pixels, int width, int height, int changedLeft, int changedTop,
                 int changedWidth, int changedHeight, int showsPicture, int frame);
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
    Page() { text.Restart(started); }

    ScreenScaler graphicsScaler{ScreenWidth, ScreenHeight};
    TextPresenter text;
    CanvasSize size{0, 0};
    std::vector<uint32_t> canvas;
    bool layoutChanged = true;
    std::vector<KeyOutcome> waiting;  // keystrokes and breaks for the next PollInput
    Clock::time_point started = Clock::now();
    bool runOver = false;
};

Page& ThePage() {
    static Page page;
    return page;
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
    page.canvas.assign(static_cast<size_t>(size.width) * size.height, 0);
    page.layoutChanged = false;
    page.text.Changed();
}

void PutCanvas(Page& page, ScreenArea changed, bool showsPicture) {
    web_present(page.canvas.data(), page.size.width, page.size.height, changed.left, changed.top,
                changed.width, changed.height, showsPicture, static_cast<int>(WholeScreenWrites()));
}

// Most of a frame of the title is the frame before it (the clouds move a
// band at a time): the canvas keeps its pixels, and only those whose colour
// changed are drawn and put again, which is most of what the page costs the
// browser beyond putting a canvas at all.
void ShowGraphicsScreen(Page& page, bool showsPicture) {
    FitCanvas(page);
    std::array<uint32_t, DacEntries> colours = DacColours<uint32_t>(DacView(), CanvasColour);
    ScreenArea changed = page.graphicsScaler.DrawChanges(GraphicsMemoryView(), colours.data(),
                                                         page.canvas.data(), page.size.width);
    page.text.Changed();
    PutCanvas(page, changed, showsPicture);
}

void ShowTextScreen(Page& page) {
    FitCanvas(page);
    Clock::time_point now = Clock::now();
    if (!page.text.Due(now)) {
        return;
    }
    page.text.Draw(now, page.canvas.data(), page.size.width, page.size.height, page.size.width,
                   CanvasColourOfXrgb);
    page.graphicsScaler.Forget();
    PutCanvas(page, {0, 0, page.size.width, page.size.height}, false);
}

// How long until the blink's phase moves on.
double MillisecondsToTheNextBlinkPhase(const Page& page) {
    return MillisecondsOf(page.text.UntilTheNextPhase(Clock::now()));
}

// The page's ways of waiting: naps in the browser, and its animation frames,
// by which each whole-screen write is shown.
void NapInTheBrowser(Clock::time_point until) {
    double milliseconds = std::max(0.0, MillisecondsOf(until - Clock::now()));
    emscripten_sleep(static_cast<unsigned>(std::ceil(milliseconds)));
}

Clock::time_point ForAnimationFrame() {
    double ago = web_wait_for_animation_frame();
    return Clock::now() - std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double, std::milli>(ago));
}

HostWaiting PageWaiting() {
    return {Clock::now, NapInTheBrowser, NapInTheBrowser, ForAnimationFrame};
}

// Text memory as the console model wrote it: the canvas shows it anew.
struct WebConsole : ConsoleView {
    void Written(std::string_view /*bytes*/) override { ThePage().text.Changed(); }
    void Cleared() override { ThePage().text.Changed(); }
    void TextWritten(int /*offset*/, int /*count*/) override { ThePage().text.Changed(); }
    void CursorPlaced() override { ThePage().text.Changed(); }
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

class WebMachine : public PresentedMachine {
  public:
    WebMachine() {
        ListenToThePage();
        presenter_.Show();  // the canvas shows text mode from the start
    }

    ConsoleView& Console() override { return console_; }

    bool TakesMode(uint8_t /*mode*/) override { return true; }

    void ModeChanged(uint8_t mode) override {
        graphics_ = mode == GraphicsMode;
        presenter_.Show();
    }

    void WholeScreenComing() override {
        if (graphics_) {
            presenter_.WholeScreenComing();
        }
    }

    void PollInput() override {
        std::vector<KeyOutcome> waiting;
        waiting.swap(ThePage().waiting);
        bool aKeyOfTheProgram = false;
        for (const KeyOutcome& outcome : waiting) {
            if (outcome.kind == KeyOutcome::Break) {
                NoteBreak();
            } else {
                PushKeystroke(outcome.keystroke.character, outcome.keystroke.scanCode);
            }
            aKeyOfTheProgram = aKeyOfTheProgram || outcome.kind == KeyOutcome::Break ||
                               ReachesTheProgram(outcome.keystroke);
        }
        // Pause, F12: the line saying to press a key stays.
        if (aKeyOfTheProgram && !keyTaken_) {
            keyTaken_ = true;
            web_key_taken();
        }
    }

    void WaitForInput() override { Sleep(LongestNapMilliseconds); }

    // Sleeps in the browser, showing the refreshes that come due meanwhile.
    void Sleep(uint16_t milliseconds) override { presenter_.Sleep(milliseconds); }

    uint64_t Milliseconds() override {
        return static_cast<uint64_t>(MillisecondsOf(Clock::now() - ThePage().started));
    }

    // The text screen, whatever the mode (a Ctrl-Break in mode 13h shows its
    // "^C" there), blinking from now on without the program.
    void Ending(int code) override {
        Page& page = ThePage();
        page.runOver = true;
        page.waiting.clear();
        // The page lays the text screen out anew for the run's end (larger
        // on a narrow screen) before it is drawn.
        web_run_ended(code);
        page.layoutChanged = true;
        OnBlinkAfterTheRun(nullptr);
    }

  private:
    PacedPresenter& Presenter() override { return presenter_; }

    bool Present(bool wholeScreen) {
        if (graphics_) {
            ShowGraphicsScreen(ThePage(), wholeScreen && WholeScreenWrites() > 0);
        } else {
            ShowTextScreen(ThePage());
        }
        return true;
    }

    // The page's events come between the program's yields; what they changed,
    // and the blink's phase moving on, the next refresh shows.
    void AnswerPage() {
        Page& page = ThePage();
        if (page.layoutChanged || (!graphics_ && page.text.Due(Clock::now()))) {
            presenter_.Changed();
        }
    }

    WebConsole console_;
    bool graphics_ = false;
    bool keyTaken_ = false;  // the page no longer asks for one
    PacedPresenter presenter_{[this](bool wholeScreen) { return Present(wholeScreen); },
                              [this] { AnswerPage(); }, PageWaiting()};
};

}  // namespace

std::unique_ptr<Machine> MakeWebMachine() {
    return std::make_unique<WebMachine>();
}
