#include "choose_machine.h"

#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/host/host_io.h"
#include "platform/host/picture_refusal.h"
#include "platform/text_only/text_only_machine.h"
#if DUSKHORIZON_WINDOW
#include "platform/window/window_machine.h"
#endif

std::unique_ptr<Machine> ChooseMachine() {
    KeepStandardDescriptorsTaken();
    DisplayFound display;
#if DUSKHORIZON_WINDOW
    if (WindowDisplayAvailable(display)) {
        return MakeWindowMachine();
    }
#else
    display.failure = "this build opens no window";
#endif
    TerminalFound terminal = FindTerminal();
    if (PictureFits(terminal)) {
        if (display.reached) {
            SayWhyNoPicture(NoWindowReason(display));
        }
        return MakeBareTerminalMachine();
    }
    return MakeTextOnlyMachine(NoPictureReason(display, terminal));
}
