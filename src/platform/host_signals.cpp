/*
 * Lets the handlers do nothing but set a flag, which ActOnHostSignals later reads and clears, so
 * EndProgram and NoteBreak run in ordinary code and not inside a handler.
 */
#include "host_signals.h"

#include <csignal>

#include "machine.h"
#include "platform_state.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t endingSignal = 0;

// What was in force before InstallHostSignals, which has to run before RemoveHostSignals puts
// these back.
struct sigaction previousInt, previousTerm, previousHup;

void NoteInterrupt(int) {
    interrupted = 1;
}
void NoteEnding(int signal) {
    endingSignal = signal;
}

void Handle(int signal, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}

}  // namespace

void InstallHostSignals() {
    interrupted = 0;
    endingSignal = 0;
    Handle(SIGINT, NoteInterrupt, &previousInt);
    Handle(SIGTERM, NoteEnding, &previousTerm);
    Handle(SIGHUP, NoteEnding, &previousHup);
}

void RemoveHostSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
}

void ActOnHostSignals() {
    // The ending signal goes first; SIGTERM, number 15, ends with status 143.
    if (endingSignal != 0) {
        int signal = endingSignal;
        endingSignal = 0;
        EndProgram(128 + signal);
    }
    if (interrupted != 0) {
        interrupted = 0;
        NoteBreak();
    }
}
