// The window machine: mode 13h in an SDL2 window paced like a VGA display
// at 70 Hz, the host console (the terminal the program was started from) as
// its text console.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/machine.h"
#include "platform/display/paced_presenter.h"
#include "platform/host/picture_refusal.h"
#include "window_frame.h"

// Opens SDL2's video on a real display (not its offscreen or dummy driver)
// and makes the window, hidden, with its way to frames. False, with SDL shut
// down again, when there is no display or its window could show nothing:
// then `found` says which display was named and why it could not be had.
bool WindowDisplayAvailable(DisplayFound& found);

// Call after WindowDisplayAvailable returned true; the machine then owns
// SDL and shuts it down. `fullScreen`: the window opens in full screen.
std::unique_ptr<Machine> MakeWindowMachine(FrameObserver* observer = nullptr,
                                           bool fullScreen = false);

// For measuring: the ways to frames tried, in this order, instead of the
// cheapest first. Call before WindowDisplayAvailable.
void TryFramePaths(std::vector<FramePath> paths);
