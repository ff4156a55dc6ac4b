// The text-only machine: a real host whose display cannot take mode 13h
// (no window, no terminal to draw in). The host console is all there is:
// the start-up refusal shows there.
#pragma once

#include <memory>

#include "platform/core/machine.h"

std::unique_ptr<Machine> MakeTextOnlyMachine();
