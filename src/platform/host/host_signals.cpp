#include "host_signals.h"

#include "platform/core/machine.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t endingSignal = 0;

void NoteInterrupt(int) {
    interrupted = 1;
}
void NoteEnding(int signal) {
    endingSignal = signal;
}

// Resets the notes before the handlers go in, so that a signal of an
// earlier run in the same process is not acted on.
void (*Fresh(void (*handler)(int)))(int) {
    interrupted = 0;
    endingSignal = 0;
    return handler;
}

}  // namespace

SignalHandler::SignalHandler(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &found_);
}

SignalHandler::~SignalHandler() {
    sigaction(signal_, &found_, nullptr);
}

HostSignals::HostSignals()
    : interrupt_(SIGINT, Fresh(NoteInterrupt)),
      terminate_(SIGTERM, NoteEnding),
      hangUp_(SIGHUP, NoteEnding) {}

void HostSignals::ActOn() {
    if (endingSignal != 0) {
        int signal = endingSignal;
        endingSignal = 0;
        EndRun(128 + signal);
    }
    if (interrupted != 0) {
        interrupted = 0;
        NoteBreak();
    }
}
