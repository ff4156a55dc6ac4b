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

// SIGINT is a Ctrl-Break; SIGTERM and SIGHUP end the program at once with
// 128 plus the signal's number.
class HostSignals {
  public:
    HostSignals();
    // NoteBreak for a SIGINT; ends the run for SIGTERM or SIGHUP.
    void ActOn();

  private:
    SignalHandler interrupt_;
    SignalHandler terminate_;
    SignalHandler hangUp_;
};
