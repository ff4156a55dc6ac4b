#include "terminal_modes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "picture_screen.h"
#include "platform/host/host_io.h"
#include "platform/terminal/terminal_questions.h"

namespace {

// An image's string cut short is ended before anything else is sent.
constexpr char StringEnd[] = "\x1b\\";

// What a handler sends and reads, set before it can run: only
// async-signal-safe calls below.
volatile std::sig_atomic_t emergencyInPicture = 0;
volatile std::sig_atomic_t emergencyAnswers = 0;
char emergencyLeave[LongestEmergencyLeave];
volatile std::sig_atomic_t emergencyLeaveLength = 0;

void WriteInEmergency(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n <= 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
        if (n > 0) {
            bytes += n;
            length -= static_cast<size_t>(n);
        }
    }
}

int64_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The primary device attributes' answer, CSI ? digits and semicolons c, is
// the last of all the answers asked for: bytes before it are dropped.
class AttributesAnswerSeen {
  public:
    bool Take(char byte) {
        static constexpr char Start[] = "\x1b[?";
        if (matched_ < 3) {
            matched_ = byte == Start[matched_] ? matched_ + 1 : byte == Start[0] ? 1 : 0;
            return false;
        }
        if ((byte >= '0' && byte <= '9') || byte == ';') {
            return false;
        }
        bool seen = byte == 'c';
        matched_ = byte == Start[0] ? 1 : 0;
        return seen;
    }

  private:
    int matched_ = 0;
};

// The answers on their way are read and dropped up to that of the
// attributes, asked now; only from the foreground, where reading never
// stops the program.
void ReadTheAnswersOnTheirWay() {
    if (!emergencyAnswers || tcgetpgrp(STDIN_FILENO) != getpgrp()) {
        return;
    }
    WriteInEmergency(AttributesQuestion.data(), AttributesQuestion.size());
    AttributesAnswerSeen seen;
    int64_t until = MonotonicMilliseconds() + EmergencyAnswerPatience.count();
    for (int64_t left = EmergencyAnswerPatience.count(); left > 0;
         left = until - MonotonicMilliseconds()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&input, 1, static_cast<int>(left));
        if (ready <= 0) {
            continue;  // interrupted, or the time is up
        }
        char bytes[256];
        ssize_t n = (input.revents & POLLIN) ? read(STDIN_FILENO, bytes, sizeof bytes) : 0;
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            return;  // the terminal hung up
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (seen.Take(bytes[i])) {
                return;
            }
        }
    }
}

// The picture's own leave first, after the end of any string cut short (an
// image half sent), then the screen's: the same bytes as the picture's end
// in order. The keyboard goes back after this (TerminalKeyboard's restore
// is the older).
void RestoreInEmergency() {
    if (emergencyInPicture) {
        WriteInEmergency(StringEnd, sizeof StringEnd - 1);
        WriteInEmergency(emergencyLeave, static_cast<size_t>(emergencyLeaveLength));
        WriteInEmergency(LeavePictureBytes, sizeof LeavePictureBytes - 1);
        ReadTheAnswersOnTheirWay();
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

void TerminalModes::PrepareEmergency(std::string_view pictureLeave, bool terminalAnswers) {
    emergencyLeaveLength = 0;
    size_t length = std::min(pictureLeave.size(), sizeof emergencyLeave);
    std::copy_n(pictureLeave.data(), length, emergencyLeave);
    emergencyLeaveLength = static_cast<std::sig_atomic_t>(length);
    emergencyAnswers = terminalAnswers;
}

void TerminalModes::ClearPicture(std::string_view unsent) {
    WriteAll(STDOUT_FILENO, unsent);
    WriteAll(STDOUT_FILENO, ClearPictureBytes);
}
