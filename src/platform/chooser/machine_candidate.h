// The machines the program could run on, each able to say whether it can
// run here and, where it cannot, why: what it found goes into the one line
// the text-only machine says when no picture can be drawn.
#pragma once

#include <memory>
#include <vector>

#include "choose_machine.h"
#include "platform/core/machine.h"
#include "platform/host/picture_refusal.h"

// What the candidates tried so far found on the host.
struct HostFound {
    DisplayFound display;
    TerminalFound terminal;
};

struct MachineCandidate {
    const char* name;
    // True where it can run here; otherwise false, with what stood in its way
    // noted in `found`.
    bool (*canRun)(HostFound& found);
    // The machine, as the command line chose it (the window in full screen).
    std::unique_ptr<Machine> (*make)(const HostFound& found, const DisplayChoice& choice);
};

// The desktop window; in a build without it, a candidate that never runs
// and says so.
MachineCandidate WindowCandidate();

// The candidates `choice` allows, in the order they are tried: the window
// (unless the terminal alone was asked for), the terminal's picture (unless
// the window alone was), then the text-only machine, which runs anywhere.
std::vector<MachineCandidate> CandidatesFor(const DisplayChoice& choice);

// The first of `candidates` that can run here, made as `choice` asks.
std::unique_ptr<Machine> FirstThatRuns(const std::vector<MachineCandidate>& candidates,
                                       const DisplayChoice& choice, HostFound& found);
