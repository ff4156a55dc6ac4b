// The window's candidate in a build without the window.
#include "machine_candidate.h"

MachineCandidate WindowCandidate() {
    return {"window",
            [](HostFound& found) {
                found.display.failure = "this build opens no window";
                return false;
            },
            [](const HostFound& /*found*/,
               const DisplayChoice& /*choice*/) -> std::unique_ptr<Machine> { return nullptr; }};
}
