#include "terminal_keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host_io.h"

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

void SetModes(const termios& modes) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(bool suspendTyped)
    : suspendTyped_(suspendTyped), emergency_(RestoreInEmergency) {
    termios modes;
    // A terminal open for writing only (0>/dev/tty) gives no keys: left alone.
    isTerminal_ = tcgetattr(STDIN_FILENO, &modes) == 0 && OpenFor(STDIN_FILENO, O_RDONLY);
    emergencyTaken = 0;
    if (isTerminal_) {
        NoteFound(modes);
    }
}

void TerminalKeyboard::NoteFound(const termios& modes) {
    found_ = modes;
    emergencyModes = modes;
    suspendKey_ = suspendTyped_ && (modes.c_lflag & ISIG) && modes.c_cc[VSUSP] != _POSIX_VDISABLE
                      ? modes.c_cc[VSUSP]
                      : -1;
}

TerminalKeyboard::~TerminalKeyboard() {
    if (taken_) {
        GiveBack();
    }
}

void TerminalKeyboard::Take() {
    if (!isTerminal_ || !InForeground(STDIN_FILENO)) {
        return;
    }
    // The modes are those the shell gives its foreground job now: started
    // in the background, the program found the shell's own line editing.
    termios now;
    if (!taken_ && tcgetattr(STDIN_FILENO, &now) == 0) {
        NoteFound(now);
    }
    termios taken = found_;
    taken.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    // Ctrl+S and Ctrl+Q are keys like the others. Left to the terminal,
    // Ctrl+S would stop its output, and the run would wait at its end for a
    // Ctrl+Q nobody knows to type.
    taken.c_iflag &= ~static_cast<tcflag_t>(IXON);
    taken.c_cc[VMIN] = 0;
    taken.c_cc[VTIME] = 0;
    if (suspendKey_ >= 0) {
        taken.c_cc[VSUSP] = _POSIX_VDISABLE;
    }
    SetModes(taken);
    taken_ = true;
    emergencyTaken = 1;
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
