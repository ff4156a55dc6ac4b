#include "full_screen.h"

#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The 32-bit values of a window's property, none where it has none or the
// window has gone (a window manager that ended leaves its check behind).
std::vector<unsigned long> PropertyValues(Display* display, Window window, const char* property,
                                          Atom type) {
    std::vector<unsigned long> values;
    Atom name = XInternAtom(display, property, True);
    if (name == None) {
        return values;
    }
    XSync(display, False);
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && actualType == type && format == 32) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data) {
        XFree(data);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return values;
}

// A running window manager names its check window on the root window, and
// the check window names itself.
bool WindowManagerRuns(Display* display) {
    std::vector<unsigned long> check =
        PropertyValues(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return check.size() == 1 &&
           PropertyValues(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}
#endif

// A window manager that keeps full screen for its windows (every Wayland
// compositor does); on X11 it says so on the root window.
bool ManagerKeepsFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) {
        return true;  // untold: ask, as SDL would
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
        std::vector<unsigned long> supported =
            PropertyValues(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM);
        return fullScreen != None && WindowManagerRuns(display) &&
               std::find(supported.begin(), supported.end(), fullScreen) != supported.end();
    }
#endif
    return true;
}

}  // namespace

void FullScreen::Set(SDL_Window* window, bool on) {
    if (on == on_) {
        return;
    }
    if (on && !ManagerKeepsFullScreen(window)) {
        CoverScreen(window);
    } else if (!on && covering_) {
        TakeBackPlace(window);
    } else {
        SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    on_ = on;
}

void FullScreen::CoverScreen(SDL_Window* window) {
    SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    SDL_Rect screen{0, 0, windowed_.w, windowed_.h};
    SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
    SDL_RaiseWindow(window);
    covering_ = true;
}

void FullScreen::TakeBackPlace(SDL_Window* window) {
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
    covering_ = false;
}
