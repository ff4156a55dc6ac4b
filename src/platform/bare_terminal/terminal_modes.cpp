#include "terminal_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <csignal>

#include "picture_screen.h"
#include "platform/host/host_io.h"

namespace {

volatile std::sig_atomic_t emergencyInPicture = 0;

void RestoreInEmergency() {
    if (emergencyInPicture) {
        ssize_t ignored = write(STDOUT_FILENO, LeavePictureBytes, sizeof LeavePictureBytes - 1);
        (void)ignored;
    }
}

int OpenOwnOutput() {
    char name[PATH_MAX];
    if (ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
        int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            return fd;
        }
    }
    return STDOUT_FILENO;
}

}  // namespace

TerminalModes::TerminalModes() : pictureOutput_(OpenOwnOutput()), emergency_(RestoreInEmergency) {
    emergencyInPicture = 0;
}

TerminalModes::~TerminalModes() {
    if (inPicture_) {
        LeavePicture({});
    }
    if (pictureOutput_ != STDOUT_FILENO) {
        close(pictureOutput_);
    }
}

void TerminalModes::EnterPicture() {
    WriteAll(STDOUT_FILENO, EnterPictureBytes);
    inPicture_ = true;
    emergencyInPicture = 1;
}

void TerminalModes::LeavePicture(std::string_view unsent) {
    WriteAll(STDOUT_FILENO, unsent);
    WriteAll(STDOUT_FILENO, LeavePictureBytes);
    inPicture_ = false;
    emergencyInPicture = 0;
}

void TerminalModes::ClearPicture(std::string_view unsent) {
    WriteAll(STDOUT_FILENO, unsent);
    WriteAll(STDOUT_FILENO, ClearPictureBytes);
}
