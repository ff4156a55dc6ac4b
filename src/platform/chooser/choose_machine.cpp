#include "choose_machine.h"

#include <vector>

#include "machine_candidate.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/host/host_io.h"
#include "platform/text_only/text_only_machine.h"

namespace {

using Display = DisplayChoice::Display;

MachineCandidate TerminalCandidate() {
    return {"terminal",
            [](HostFound& found) {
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
