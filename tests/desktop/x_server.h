// An X server of a test's own (Xvfb, no window manager), the program's
// window on it, and what the window shows in text mode. Include after gtest: Xlib's macros (None,
// Bool, Status) would break its headers.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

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

// The first window titled `title` under `under`, or 0.
Window FindWindow(Display* display, Window under, const char* title);

// As a desktop asks a window to close (WM_DELETE_WINDOW).
void SendClose(Display* display, Window window);

// Text mode in the program's window, its 720 x 400 pixels at 4:3: some
// pixels of a text cell (column and row from 1), `x` and `y` the first and
// last pixel and scan line of the cell (0 to 8, 0 to 15).
struct TextPlace {
    const char* what;
    int column, row;
    int firstX, lastX, firstY, lastY;
};

// Each place shows its colour (0xRRGGBB), read where the window's smooth
// pass blends nothing else in.
testing::AssertionResult ShowsText(Display* display, Window window,
                                   const std::vector<std::pair<TextPlace, long>>& expected);
// Glyphs of the farewell in their colours, on black.
testing::AssertionResult ShowsTheFarewell(Display* display, Window window);
// The cursor, an underline on row 17's first cell in light grey, shown or
// hidden; nowhere else.
testing::AssertionResult CursorShows(Display* display, Window window, bool shown);
