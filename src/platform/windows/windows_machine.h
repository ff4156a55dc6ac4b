// The Windows machine: mode 13h in a Win32 window paced like a VGA display
// at 70 Hz, the console the program was started from as its text console;
// where it was started from Explorer (no console), text mode in the window.
#pragma once

#include <memory>

#include "platform/core/machine.h"

struct WindowsChoice {
    bool window = true;       // false: no window (--terminal), so no mode 13h
    bool fullScreen = false;  // the window opens in full screen
};

std::unique_ptr<Machine> MakeWindowsMachine(WindowsChoice choice);
