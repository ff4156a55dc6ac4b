// Signals from the host, for the machines that run in a terminal or on a
// desktop. The handlers only note a signal; the machines act on it whenever
// they poll or wait.
#pragma once

#include <csignal>

// One signal's handler for as long as the object lives; the one found is
// put back on every path out.
class SignalHandler {
  public:
    SignalHandler(int signal, void (*handler)(int));
    ~SignalHandler();
    SignalHandler(const SignalHandler&) = delete;
    SignalHandler& operator=(const SignalHandler&) = delete;

  private:
    int signal_;
    struct sigaction found_ {};
};

// SIGINT is a Ctrl-Break. Every other signal that ends a process unless it
// is handled and that comes from outside (SIGTERM, SIGHUP, Ctrl+\'s SIGQUIT,
// SIGPIPE from a reader gone away, SIGUSR1, a CPU limit...) ends the run
// with 128 plus the signal's number, so the host is given back first.
// Once the ending has begun, any of them ends the process at once, after
// the EmergencyRestore: nothing in the ending may keep it from going. And
// where the run has not ended a while after the first of them (the
// program stuck in a library), the watchdog ends it so (host_watchdog.h).
// A hang-up of the terminal the program reads or writes ends the run as
// SIGHUP does, whether or not the signal comes: the shell that would pass
// it on may ignore it, and nothing typed or shown can reach anyone again.
class HostSignals {
  public:
    HostSignals();
    ~HostSignals();
    HostSignals(const HostSignals&) = delete;
    HostSignals& operator=(const HostSignals&) = delete;

    // NoteBreak for a SIGINT; ends the run for the others.
    void ActOn();
    // A signal has ended the run (through ActOn).
    bool EndedTheRun() const;
    // The machine's ending has begun.
    void EndingBegins();
};

// Ends the process now, from wherever it is (a library about to end it
// itself, say, or the watchdog's thread): the host put back as in an
// emergency, then `line` on standard error (none where null), then `code`.
// Async-signal-safe; where two threads come to it, the first ends the
// process.
[[noreturn]] void EndHostNow(int code, const char* line);

// What must be put back even when the program cannot end in order: it dies
// of a fault (SIGSEGV, SIGABRT...), a signal comes while the ending is
// under way, or a library calls exit() (Xlib and others end the process so
// when they give up). The handler calls each `restore` (the latest first),
// which must be async-signal-safe, then lets the fault take its course or
// ends the process.
class EmergencyRestore {
  public:
    explicit EmergencyRestore(void (*restore)());
    ~EmergencyRestore();
    EmergencyRestore(const EmergencyRestore&) = delete;
    EmergencyRestore& operator=(const EmergencyRestore&) = delete;

  private:
    void (*restore_)();
};
