#include "host_signals.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host_io.h"
#include "host_wait.h"
#include "host_watchdog.h"
#include "platform/core/machine.h"

namespace {

constexpr int BreakExitCode = 255;

// Signals whose default action ends the process and that reach it from
// outside it (the faults are EmergencyRestore's).
constexpr int EndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE,   SIGUSR1, SIGUSR2,
    SIGALRM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t endingSignal = 0;
volatile std::sig_atomic_t endingBegun = 0;
bool endedTheRun = false;
// A few objects at a time hold a part of the host each.
constexpr int EmergencyRestoreSlots = 4;
void (*volatile emergencyRestores[EmergencyRestoreSlots])() = {};

void RestoreEverything() {
    for (int slot = EmergencyRestoreSlots - 1; slot >= 0; --slot) {
        if (void (*restore)() = emergencyRestores[slot]) {
            restore();
        }
    }
}

// The process is ended from one place at a time: the watchdog's thread
// and the program's may both come to end it (a display lost). The first
// puts the host back and goes; another thread waits for that. The same
// thread again (a signal in the middle of its own end) goes at once.
std::atomic<pid_t> endingThread{0};

void OnlyTheFirstToEnd(int code) {
    pid_t self = gettid();
    pid_t none = 0;
    if (endingThread.compare_exchange_strong(none, self)) {
        return;
    }
    if (none == self) {
        _exit(code);
    }
    for (;;) {
        pause();
    }
}

// During the ending nothing is polled any more: the host is put back as
// well as a handler can, and the process goes with the signal's code.
[[noreturn]] void EndNow(int code) {
    OnlyTheFirstToEnd(code);
    RestoreEverything();
    _exit(code);
}

// A signal that ends the run is acted on where the program polls or waits;
// should it never get there (stuck in a library), the watchdog ends the
// process after a while.
void NoteInterrupt(int) {
    if (endingBegun) {
        EndNow(BreakExitCode);
    }
    interrupted = 1;
    WakeHostWait();
    WatchdogEndsBy(BreakExitCode);
}

void NoteEnding(int signal) {
    if (endingBegun) {
        EndNow(128 + signal);
    }
    endingSignal = signal;
    WakeHostWait();
    WatchdogEndsBy(128 + signal);
}

// Standard input and output where they were terminals at the start: a
// terminal that hangs up is none any more.
bool inputIsTerminal = false;
bool outputIsTerminal = false;

// Asked without reading or writing, so never stopped for it in the
// background: a hung-up terminal reports a hang-up to every poll.
bool TerminalHungUp() {
    pollfd terminals[2];
    nfds_t count = 0;
    if (inputIsTerminal) {
        terminals[count++] = {STDIN_FILENO, 0, 0};
    }
    if (outputIsTerminal) {
        terminals[count++] = {STDOUT_FILENO, 0, 0};
    }
    if (count == 0 || poll(terminals, count, 0) <= 0) {
        return false;
    }
    for (nfds_t i = 0; i < count; ++i) {
        if (terminals[i].revents & (POLLHUP | POLLERR)) {
            return true;
        }
    }
    return false;
}

// A library ending the process with exit() while the host is held: the
// host is put back, and the process ends with the library's code.
void RestoreWhenALibraryExits(int code, void*) {
    bool held = false;
    for (int slot = 0; slot < EmergencyRestoreSlots; ++slot) {
        held = held || emergencyRestores[slot] != nullptr;
    }
    if (held) {
        RestoreEverything();
        std::fprintf(stderr, "duskhorizon: a library it uses ended the program (exit %d)\n", code);
    }
}

struct sigaction foundInterrupt;
struct sigaction foundEnding[std::size(EndingSignals)];

void Install(int signal, void (*handler)(int), struct sigaction* found) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, found);
}

struct sigaction foundFault[std::size(FaultSignals)];

void RestoreThenFault(int signal) {
    RestoreEverything();
    for (size_t i = 0; i < std::size(FaultSignals); ++i) {
        if (FaultSignals[i] == signal) {
            sigaction(signal, &foundFault[i], nullptr);
        }
    }
    raise(signal);  // blocked until this handler returns, then as it was found
}

}  // namespace

SignalHandler::SignalHandler(int signal, void (*handler)(int)) : signal_(signal) {
    Install(signal, handler, &found_);
}

SignalHandler::~SignalHandler() {
    sigaction(signal_, &found_, nullptr);
}

HostSignals::HostSignals() {
    PrepareHostWait();
    StartWatchdog();
    inputIsTerminal = isatty(STDIN_FILENO) == 1;
    outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    interrupted = 0;
    endingSignal = 0;
    endingBegun = 0;
    endedTheRun = false;
    ForgetHangUp();
    Install(SIGINT, NoteInterrupt, &foundInterrupt);
    for (size_t i = 0; i < std::size(EndingSignals); ++i) {
        Install(EndingSignals[i], NoteEnding, &foundEnding[i]);
    }
}

HostSignals::~HostSignals() {
    sigaction(SIGINT, &foundInterrupt, nullptr);
    for (size_t i = 0; i < std::size(EndingSignals); ++i) {
        sigaction(EndingSignals[i], &foundEnding[i], nullptr);
    }
}

void HostSignals::ActOn() {
    if (endingSignal == 0 && !endingBegun && (HangUpNoted() || TerminalHungUp())) {
        endingSignal = SIGHUP;
    }
    if (endingSignal != 0) {
        int signal = endingSignal;
        endingSignal = 0;
        endedTheRun = true;
        EndRun(128 + signal);
    }
    if (interrupted != 0) {
        interrupted = 0;
        NoteBreak();
    }
}

bool HostSignals::EndedTheRun() const {
    return endedTheRun;
}

void HostSignals::EndingBegins() {
    endingBegun = 1;
}

void EndHostNow(int code, const char* line) {
    OnlyTheFirstToEnd(code);
    RestoreEverything();
    if (line) {
        ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
        ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    _exit(code);
}

// The fault handlers are in place while any restore is.
EmergencyRestore::EmergencyRestore(void (*restore)()) : restore_(restore) {
    int taken = 0;
    for (int slot = 0; slot < EmergencyRestoreSlots; ++slot) {
        taken += emergencyRestores[slot] != nullptr;
    }
    for (int slot = 0; slot < EmergencyRestoreSlots; ++slot) {
        if (!emergencyRestores[slot]) {
            emergencyRestores[slot] = restore;
            break;
        }
    }
    static const bool watchingExit = on_exit(RestoreWhenALibraryExits, nullptr) == 0;
    (void)watchingExit;
    if (taken == 0) {
        for (size_t i = 0; i < std::size(FaultSignals); ++i) {
            Install(FaultSignals[i], RestoreThenFault, &foundFault[i]);
        }
    }
}

EmergencyRestore::~EmergencyRestore() {
    int left = 0;
    for (int slot = 0; slot < EmergencyRestoreSlots; ++slot) {
        if (emergencyRestores[slot] == restore_) {
            emergencyRestores[slot] = nullptr;
        }
        left += emergencyRestores[slot] != nullptr;
    }
    if (left == 0) {
        for (size_t i = 0; i < std::size(FaultSignals); ++i) {
            sigaction(FaultSignals[i], &foundFault[i], nullptr);
        }
    }
}
