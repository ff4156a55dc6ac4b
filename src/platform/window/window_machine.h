// The window machine: mode 13h in an SDL2 window paced like a VGA display
// at 70 Hz, the host console (the terminal the program was started from) as
// its text console.
#pragma once

#include <memory>

#include "platform/core/machine.h"
#include "platform/display/paced_presenter.h"
#include "platform/host/picture_refusal.h"

// Opens SDL2's video on a real display (not its offscreen or dummy driver).
// False, with SDL shut down again, when there is none: then `found` says
// which display was named and why it could not be had.
bool WindowDisplayAvailable(DisplayFound& found);

// Call after WindowDisplayAvailable returned true; the machine then owns
// SDL and shuts it down. `fullScreen`: the window opens in full screen.
std::unique_ptr<Machine> MakeWindowMachine(FrameObserver* observer = nullptr,
                                           bool fullScreen = false);
