#include "terminal_keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// The modes as found, where a signal handler can reach them.
termios emergencyModes;
volatile std::sig_atomic_t emergencyTaken = 0;

void RestoreInEmergency() {
    if (emergencyTaken) {
        signal(SIGTTOU, SIG_IGN);
        tcsetattr(STDIN_FILENO, TCSANOW, &emergencyModes);
    }
}

bool InForeground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void SetModes(const termios& modes) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

}  // namespace

TerminalKeyboard::TerminalKeyboard() : emergency_(RestoreInEmergency) {
    isTerminal_ = tcgetattr(STDIN_FILENO, &found_) == 0;
    emergencyModes = found_;
    emergencyTaken = 0;
}

TerminalKeyboard::~TerminalKeyboard() {
    if (taken_) {
        GiveBack();
    }
}

void TerminalKeyboard::Take() {
    if (!isTerminal_ || !InForeground()) {
        return;
    }
    termios taken = found_;
    taken.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    // Ctrl+S and Ctrl+Q are keys like the others. Left to the terminal,
    // Ctrl+S would stop its output, and the run would wait at its end for a
    // Ctrl+Q nobody knows to type.
    taken.c_iflag &= ~static_cast<tcflag_t>(IXON);
    taken.c_cc[VMIN] = 0;
    taken.c_cc[VTIME] = 0;
    SetModes(taken);
    taken_ = true;
    emergencyTaken = 1;
}

void TerminalKeyboard::DiscardTyped() {
    if (taken_ && InForeground()) {
        SignalHandler neverStop(SIGTTOU, SIG_IGN);
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

void TerminalKeyboard::GiveBack() {
    if (!isTerminal_) {
        return;
    }
    SignalHandler neverStop(SIGTTOU, SIG_IGN);
    SetModes(found_);
    taken_ = false;
    emergencyTaken = 0;
}
