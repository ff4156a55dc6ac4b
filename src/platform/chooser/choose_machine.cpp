/*
 * Builds an ordered list of candidate machines from the display choice, then tries them one by one
 * and makes the first that can run. One HostFound passes through the whole attempt: each probe may
 * write into it, and the make step of the winner reads it to explain why earlier candidates were
 * passed over. Probing therefore has to come before making, and in list order.
 */
#include "choose_machine.h"

#include <vector>

#include "machine_candidate.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/host/host_io.h"
#include "platform/text_only/text_only_machine.h"

const char HowTheDisplayIsChosen[] =
    "It opens a window where a desktop is reachable (DISPLAY, or WAYLAND_DISPLAY\n"
    "with XDG_RUNTIME_DIR), and draws in the terminal itself otherwise. With both\n"
    "set (XWayland), the window is X11's; to open it on Wayland instead:\n"
    "  SDL_VIDEODRIVER=wayland duskhorizon\n"
    "In a terminal (which must show UTF-8), to draw the picture otherwise than\n"
    "the terminal tells:\n"
    "  DUSKHORIZON_PICTURE=halfblocks|16|256|24bit|sixel|kitty duskhorizon\n";

namespace {

using Display = DisplayChoice::Display;

// Both lambdas capture nothing, as they must to convert to the plain function pointers of
// MachineCandidate; what the probe learns reaches the make step only through `found`.
MachineCandidate TerminalCandidate() {
    return {"terminal",
            [](HostFound& found) {
                // Stored before the test, so the finding is still there for the text-only
                // machine's reason when the picture does not fit.
                found.terminal = FindTerminal();
                return PictureFits(found.terminal);
            },
            [](const HostFound& found, const DisplayChoice& /*choice*/) {
                if (SaysWhyTheTerminalDraws(found.display)) {
                    SayWhyNoPicture(TerminalInsteadReason(found.display));
                }
                return MakeBareTerminalMachine();
            }};
}

// Runs anywhere: the last candidate. It tells what stood in the way of the
// display chosen, or of both.
MachineCandidate TextOnlyCandidate() {
    return {"text", [](HostFound& /*found*/) { return true; },
            [](const HostFound& found, const DisplayChoice& choice) {
                // A display the choice ruled out was never probed and its half of `found` is still
                // as constructed, so a reason is drawn only from what was tried.
                switch (choice.display) {
                    case Display::Window:
                        return MakeTextOnlyMachine(NoWindowReason(found.display));
                    case Display::Terminal:
                        return MakeTextOnlyMachine(NoTerminalPictureReason(found.terminal));
                    case Display::Best:
                        break;
                }
                return MakeTextOnlyMachine(NoPictureReason(found.display, found.terminal));
            }};
}

}  // namespace

std::vector<MachineCandidate> CandidatesFor(const DisplayChoice& choice) {
    std::vector<MachineCandidate> candidates;
    // Best passes both tests and gives window, terminal, text; Window gives window, text; Terminal
    // gives terminal, text.
    if (choice.display != Display::Terminal) {
        candidates.push_back(WindowCandidate());
    }
    if (choice.display != Display::Window) {
        candidates.push_back(TerminalCandidate());
    }
    candidates.push_back(TextOnlyCandidate());
    return candidates;
}

std::unique_ptr<Machine> FirstThatRuns(const std::vector<MachineCandidate>& candidates,
                                       const DisplayChoice& choice, HostFound& found) {
    for (const MachineCandidate& candidate : candidates) {
        // Stops at the first success, so later candidates are not probed at all.
        if (candidate.canRun(found)) {
            return candidate.make(found, choice);
        }
    }
    return nullptr;  // never: the last candidate runs anywhere
}

std::unique_ptr<Machine> ChooseMachine(const DisplayChoice& choice) {
    KeepStandardDescriptorsTaken();
    HostFound found;
    return FirstThatRuns(CandidatesFor(choice), choice, found);
}
