#include "choose_machine.h"

#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/host/host_io.h"
#include "platform/host/picture_refusal.h"
#include "platform/text_only/text_only_machine.h"
#if DUSKHORIZON_WINDOW
#include "platform/window/window_machine.h"
#endif

std::unique_ptr<Machine> ChooseMachine(const DisplayChoice& choice) {
    using Display = DisplayChoice::Display;
    KeepStandardDescriptorsTaken();
    DisplayFound display;
    if (choice.display != Display::Terminal) {
#if DUSKHORIZON_WINDOW
        if (WindowDisplayAvailable(display)) {
            return MakeWindowMachine(nullptr, choice.fullScreen);
        }
#else
        display.failure = "this build opens no window";
#endif
        if (choice.display == Display::Window) {
            return MakeTextOnlyMachine(NoWindowReason(display));
        }
    }
    TerminalFound terminal = FindTerminal();
    if (PictureFits(terminal)) {
        return MakeBareTerminalMachine();
    }
    return MakeTextOnlyMachine(choice.display == Display::Terminal
                                   ? NoTerminalPictureReason(terminal)
                                   : NoPictureReason(display, terminal));
}
