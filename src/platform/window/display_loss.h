// The desktop's display connection lost while the program runs (its server
// ended, killed or crashed). Xlib would end the process with exit 1 from
// inside whichever SDL call noticed, past every destructor, the terminal
// left as the program set it; SDL on Wayland only reports a quit. Instead
// the host is given back as in an emergency, and the run ends as a hang-up
// ends it (129), saying so in one line on standard error.
#pragma once

#include <string>

struct SDL_Window;

// Exit code of a run whose display went away: a hang-up's, 128 + SIGHUP.
inline constexpr int DisplayLostExitCode = 129;

// From the moment SDL's video is up on `driver` ("x11", "wayland") for the
// display named `name`.
void EndTheRunWhenTheDisplayIsLost(const char* driver, const std::string& name);

// For a quit event: where its cause is the window's display connection
// failing, the run ends here.
void EndTheRunIfTheDisplayWasLost(SDL_Window* window);

// From the first window on: the connection's socket is watched from a
// thread of its own (host_watchdog.h), which ends the run the same way the
// moment the other side has gone, even where the program is stuck inside
// a library then (libdecor's plugin dispatching the broken Wayland display
// for ever after the compositor ended, say).
void WatchTheDisplayConnection(SDL_Window* window);
// Before SDL's video shuts down, which closes the connection.
void StopWatchingTheDisplayConnection();
