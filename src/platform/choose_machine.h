// Picks the machine the program runs on, at start-up.
#pragma once

#include <memory>

#include "machine.h"

// A desktop window when a display can be reached; else a machine whose
// display cannot take mode 13h, with the terminal as its console.
std::unique_ptr<Machine> ChooseMachine();
