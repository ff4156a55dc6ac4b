/*
 * Tries the displays in order, window before terminal, and falls back to the console machine
 * without a probe.
 */
#include "choose_machine.h"

#include "console_machine.h"
#include "terminal_machine.h"
#include "window_machine.h"

std::unique_ptr<Machine> ChooseMachine() {
    if (WindowDisplayAvailable()) {
        return MakeWindowMachine();
    }
    if (TerminalDisplayAvailable()) {
        return MakeTerminalMachine();
    }
    return MakeConsoleMachine();
}
