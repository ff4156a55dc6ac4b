#include "terminal_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/host/host_io.h"

namespace {

constexpr char EnterPictureBytes[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// A synchronized update cut short (a frame half sent when the program
// ended, or flushed by a Ctrl+Z or Ctrl+C typed) is closed too, or the
// terminal would wait for its end; so is an image's string (ST first).
constexpr char LeavePictureBytes[] = "\x1b\\\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char ClearBytes[] = "\x1b[0m\x1b[2J";

// The output as found, where a signal handler can reach it.
int emergencyOutputFlags = 0;
volatile std::sig_atomic_t emergencyInPicture = 0;

void RestoreInEmergency() {
    fcntl(STDOUT_FILENO, F_SETFL, emergencyOutputFlags);
    if (emergencyInPicture) {
        ssize_t ignored = write(STDOUT_FILENO, LeavePictureBytes, sizeof LeavePictureBytes - 1);
        (void)ignored;
    }
}

}  // namespace

TerminalModes::TerminalModes() : emergency_(RestoreInEmergency) {
    foundOutputFlags_ = fcntl(STDOUT_FILENO, F_GETFL);
    emergencyOutputFlags = foundOutputFlags_;
    emergencyInPicture = 0;
}

TerminalModes::~TerminalModes() {
    if (inPicture_) {
        LeavePicture({});
    }
    SetNonBlocking(false);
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
