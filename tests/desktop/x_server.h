// An X server of a test's own (Xvfb, no window manager), the program's
// window on it, and what the window shows in text mode. Include after gtest: Xlib's macros (None,
// Bool, Status) would break its headers.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/scaler/screen_scaler.h"

class XServer {
  public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb with one screen of `screen` (such as "1280x1024x24"),
    // which picks a free display number itself, and connects to it. False,
    // with `why` said, when it does not take connections within Patience.
    bool Start(const std::string& screen, std::string& why);

    const std::string& Name() const { return name_; }  // ":5"
    Display* Connection() const { return display_; }   // for one thread only
    // Ends the server by `signal`, as a shutdown (SIGTERM) or a crash
    // (SIGKILL) ends it, once the test's own connection is closed: Xlib
    // would end the test on losing it.
    void End(int signal);

  private:
    pid_t server_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// Weston's desktop shell nested in an X server of a test's own (its x11
// backend: its output is an X window whose pixels the test reads, and the
// keys typed there go to the focused Wayland window), `--no-config`, no idle
// lock, its socket in a runtime folder of the caller's.
class Weston {
  public:
    Weston() = default;
    ~Weston();  // ended by SIGTERM, if it still runs
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Starts it on `server`'s screen with an output of `width` x `height`
    // and the socket `socket` in `runtime` (its log there too, as
    // SOCKET.log); true once the socket is there and its output on the X
    // screen, within Patience, else false with `why` said.
    bool Start(const XServer& server, const std::string& runtime, const std::string& socket,
               int width, int height, std::string& why);
    // Its output, an X window on the server's screen.
    Window Output() const { return output_; }
    std::string Log() const;
    // Ends it by `signal` and waits for its end.
    void End(int signal);

  private:
    pid_t weston_ = -1;
    Window output_ = 0;
    std::string log_;
};

// The first window titled `title` under `under`, or 0.
Window FindWindow(Display* display, Window under, const char* title);

// `window`'s attributes, all zero once it has gone.
XWindowAttributes AttributesOf(Display* display, Window window);
// The first window titled `title` (into `window`), once it is on the screen.
testing::AssertionResult WaitForWindow(Display* display, const char* title, Window& window);

// The window's pixels, or empty when it cannot be read.
std::string Screenshot(Display* display, Window window);
// The animation runs: the window shows one frame, then another.
testing::AssertionResult FramesDrawn(Display* display, Window window);
// Every screenshot of the window the same for a fifth of a second, about
// fourteen refreshes, where the animation changes each refresh.
testing::AssertionResult StandsStill(Display* display, Window window);
// Thirty changes of the window, `titleShown` in each: more than a fade
// (twelve frames, then still) or a wipe (the title going) would show.
testing::AssertionResult AnimationGoesOn(
    Display* display, Window window, const std::function<testing::AssertionResult()>& titleShown);

// Some pixel of the pointer's image is not transparent (read with XFixes).
bool PointerShown(Display* display);

// As a desktop asks a window to close (WM_DELETE_WINDOW).
void SendClose(Display* display, Window window);

struct ImageDestroyer {
    void operator()(XImage* image) const;
};
using WindowImage = std::unique_ptr<XImage, ImageDestroyer>;
// What `window` shows, or none when it cannot be read (it has gone).
WindowImage TakeImage(Display* display, Window window);

// The title picture's opaque pixels, sampled at their centres (away from
// edges, where the smooth pass blends), show the embedded palette's colours
// in `area` of `image`.
testing::AssertionResult ShowsThePicture(XImage* image, const ScreenArea& area);
// Where in `image` the picture shows at `width` x `height`, if it does: the
// middle of the places its inner pixels show it at.
std::optional<ScreenArea> FindThePicture(XImage* image, int width, int height);

// Text mode in the program's window, its 720 x 400 pixels at 4:3: some
// pixels of a text cell (column and row from 1), `x` and `y` the first and
// last pixel and scan line of the cell (0 to 8, 0 to 15).
struct TextPlace {
    const char* what;
    int column, row;
    int firstX, lastX, firstY, lastY;
};

// Each place shows its colour (0xRRGGBB), read where the window's smooth
// pass blends nothing else in. `content` is where the window's pixels are
// in `image`; the overloads of a Window take all of it.
testing::AssertionResult ShowsText(XImage* image, const ScreenArea& content,
                                   const std::vector<std::pair<TextPlace, long>>& expected);
testing::AssertionResult ShowsText(Display* display, Window window,
                                   const std::vector<std::pair<TextPlace, long>>& expected);
// Glyphs of the farewell in their colours, on black.
testing::AssertionResult ShowsTheFarewell(XImage* image, const ScreenArea& content);
testing::AssertionResult ShowsTheFarewell(Display* display, Window window);
// The cursor, an underline on row 17's first cell in light grey, shown or
// hidden; nowhere else.
testing::AssertionResult CursorShows(XImage* image, const ScreenArea& content, bool shown);
testing::AssertionResult CursorShows(Display* display, Window window, bool shown);
