// The bare-terminal machine: where no window can be opened, mode 13h is
// drawn in the terminal itself (half-block cells on its alternate screen,
// paced like a 70 Hz display) and keys are read from it.
#pragma once

#include <memory>

#include "platform/core/machine.h"
#include "platform/display/paced_presenter.h"
#include "platform/terminal/terminal_host.h"

// Standard input and output are terminals, TERM is set and not "dumb", and
// the terminal is large enough to draw a recognisable picture
// (PictureFits).
bool TerminalDisplayAvailable();

// On the terminal at standard input and output (PosixTerminalHost).
std::unique_ptr<Machine> MakeBareTerminalMachine(FrameObserver* observer = nullptr);
// On `host`, with the console's text written to `consoleFd`: a scripted
// terminal's in the tests.
std::unique_ptr<Machine> MakeBareTerminalMachineOn(TerminalHost& host, int consoleFd,
                                                   FrameObserver* observer = nullptr);
