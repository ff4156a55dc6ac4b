/*
 * Pairs the probe for a usable display with the builder of the window machine, which gets no frame
 * observer.
 */
#include "platform/chooser/machine_candidate.h"
#include "window_machine.h"

MachineCandidate WindowCandidate() {
    return {"window", [](HostFound& found) { return WindowDisplayAvailable(found.display); },
            [](const HostFound& /*found*/, const DisplayChoice& choice) {
                return MakeWindowMachine(nullptr, choice.fullScreen);
            }};
}
