// An X server of a test's own (Xvfb, no window manager) and the program's
// window on it. Include after gtest: Xlib's macros (None, Bool, Status)
// would break its headers.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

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

  private:
    pid_t server_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// The first window titled `title` under `under`, or 0.
Window FindWindow(Display* display, Window under, const char* title);

// As a desktop asks a window to close (WM_DELETE_WINDOW).
void SendClose(Display* display, Window window);
