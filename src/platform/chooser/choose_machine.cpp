#include "choose_machine.h"

#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/host/host_io.h"
#include "platform/text_only/text_only_machine.h"
#if DUSKHORIZON_WINDOW
#include "platform/window/window_machine.h"
#endif

std::unique_ptr<Machine> ChooseMachine() {
    KeepStandardDescriptorsTaken();
#if DUSKHORIZON_WINDOW
    if (WindowDisplayAvailable()) {
        return MakeWindowMachine();
    }
#endif
    if (TerminalDisplayAvailable()) {
        return MakeBareTerminalMachine();
    }
    return MakeTextOnlyMachine();
}
