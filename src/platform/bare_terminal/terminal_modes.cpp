#include "terminal_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host/host_io.h"

namespace {

constexpr char EnterPictureBytes[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char LeavePictureBytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char ClearBytes[] = "\x1b[0m\x1b[2J";

// The modes as found, where a signal handler can reach them.
termios emergencyKeyboard;
int emergencyOutputFlags = 0;
volatile std::sig_atomic_t emergencyInPicture = 0;

// Async-signal-safe: the terminal as found, as far as it can be had.
void RestoreInEmergency() {
    if (emergencyInPicture) {
        fcntl(STDOUT_FILENO, F_SETFL, emergencyOutputFlags);
        ssize_t ignored = write(STDOUT_FILENO, LeavePictureBytes, sizeof LeavePictureBytes - 1);
        (void)ignored;
    }
    fcntl(STDOUT_FILENO, F_SETFL, emergencyOutputFlags);
    signal(SIGTTOU, SIG_IGN);
    tcsetattr(STDIN_FILENO, TCSANOW, &emergencyKeyboard);
}

bool InForeground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void SetKeyboard(const termios& modes) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

}  // namespace

TerminalModes::TerminalModes() : emergency_(RestoreInEmergency) {
    tcgetattr(STDIN_FILENO, &foundKeyboard_);
    foundOutputFlags_ = fcntl(STDOUT_FILENO, F_GETFL);
    emergencyKeyboard = foundKeyboard_;
    emergencyOutputFlags = foundOutputFlags_;
}

TerminalModes::~TerminalModes() {
    if (inPicture_) {
        LeavePicture({});
    }
    if (keyboardTaken_) {
        GiveKeyboardBack();
    }
    SetNonBlocking(false);
}

void TerminalModes::TakeKeyboard() {
    if (!InForeground()) {
        return;
    }
    termios raw = foundKeyboard_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    SetKeyboard(raw);
    keyboardTaken_ = true;
}

void TerminalModes::GiveKeyboardBack() {
    SignalHandler neverStop(SIGTTOU, SIG_IGN);
    SetKeyboard(foundKeyboard_);
    keyboardTaken_ = false;
}

void TerminalModes::SetNonBlocking(bool nonBlocking) {
    fcntl(STDOUT_FILENO, F_SETFL, nonBlocking ? foundOutputFlags_ | O_NONBLOCK : foundOutputFlags_);
}

void TerminalModes::EnterPicture() {
    WriteAll(STDOUT_FILENO, EnterPictureBytes);
    SetNonBlocking(true);
    inPicture_ = true;
    emergencyInPicture = 1;
}

void TerminalModes::LeavePicture(std::string_view unsent) {
    SetNonBlocking(false);
    WriteAll(STDOUT_FILENO, unsent);
    WriteAll(STDOUT_FILENO, LeavePictureBytes);
    inPicture_ = false;
    emergencyInPicture = 0;
}

void TerminalModes::ClearPicture(std::string_view unsent) {
    SetNonBlocking(false);
    WriteAll(STDOUT_FILENO, unsent);
    WriteAll(STDOUT_FILENO, ClearBytes);
    SetNonBlocking(true);
}
