/*
 * Ends the process with one prepared message when the X11 or Wayland connection fails. Xlib's I/O
 * error handler, a watch on the connection's socket and a check made on a quit each lead there.
 * They share lostLine, so EndTheRunWhenTheDisplayIsLost comes first, to put the display's name in
 * it.
 */
#include "display_loss.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "platform/host/host_signals.h"
#include "platform/host/host_watchdog.h"

namespace {

// Made up front: the end comes from inside a library, where nothing more
// should be asked of the heap.
char lostLine[256] = "duskhorizon: the display was lost";

// Must not return: Xlib exits the process itself once an I/O error handler does.
int EndOnXConnectionLost(Display*) {
    EndHostNow(DisplayLostExitCode, lostLine);
}

}  // namespace

void EndTheRunWhenTheDisplayIsLost(const char* driver, const std::string& name) {
    // A name too long for the buffer is cut short, still null-terminated.
    std::snprintf(lostLine, sizeof lostLine,
                  "duskhorizon: the connection to the display %s was lost", name.c_str());
    if (driver && std::strcmp(driver, "x11") == 0) {
        XSetIOErrorHandler(EndOnXConnectionLost);
    }
}

void WatchTheDisplayConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) {
        return;
    }
    if (info.subsystem == SDL_SYSWM_X11) {
        WatchDisplayConnection(ConnectionNumber(info.info.x11.display), DisplayLostExitCode,
                               lostLine);
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        WatchDisplayConnection(wl_display_get_fd(info.info.wl.display), DisplayLostExitCode,
                               lostLine);
    }
}

void StopWatchingTheDisplayConnection() {
    StopWatchingDisplayConnection();
}

void EndTheRunIfTheDisplayWasLost(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // A quit with the Wayland connection still sound falls through, and the caller handles it as
    // an ordinary close.
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND &&
        wl_display_get_error(info.info.wl.display) != 0) {
        EndHostNow(DisplayLostExitCode, lostLine);
    }
}
