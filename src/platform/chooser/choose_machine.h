// Picks the machine the program runs on, at start-up.
#pragma once

#include <memory>

#include "platform/core/machine.h"

// The first of the candidates, in order, that can run here: a desktop
// window when a display can be reached; else the terminal itself when it
// can draw the picture; else a machine whose display cannot take mode 13h,
// told what stood in the way of the others. The terminal the program was
// started from is always the console.
std::unique_ptr<Machine> ChooseMachine();
