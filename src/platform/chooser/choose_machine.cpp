#include "choose_machine.h"

#include <array>

#include "machine_candidate.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/host/host_io.h"
#include "platform/text_only/text_only_machine.h"

namespace {

MachineCandidate TerminalCandidate() {
    return {"terminal",
            [](HostFound& found) {
                found.terminal = FindTerminal();
                return PictureFits(found.terminal);
            },
            [](const HostFound& /*found*/) { return MakeBareTerminalMachine(); }};
}

// Runs anywhere: the last candidate.
MachineCandidate TextOnlyCandidate() {
    return {"text", [](HostFound& /*found*/) { return true; },
            [](const HostFound& found) {
                return MakeTextOnlyMachine(NoPictureReason(found.display, found.terminal));
            }};
}

}  // namespace

std::unique_ptr<Machine> ChooseMachine() {
    KeepStandardDescriptorsTaken();
    const std::array candidates{WindowCandidate(), TerminalCandidate(), TextOnlyCandidate()};
    HostFound found;
    for (const MachineCandidate& candidate : candidates) {
        if (candidate.canRun(found)) {
            return candidate.make(found);
        }
    }
    return nullptr;  // never: the last candidate runs anywhere
}
