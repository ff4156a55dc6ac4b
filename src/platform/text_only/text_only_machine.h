// The text-only machine: a real host whose display cannot take mode 13h
// (no window, no terminal to draw in). The host console is all there is:
// the start-up refusal shows there.
#pragma once

#include <memory>
#include <string>

#include "platform/core/machine.h"

// `whyNoPicture` goes to standard error once the program has been refused
// mode 13h.
std::unique_ptr<Machine> MakeTextOnlyMachine(std::string whyNoPicture);
