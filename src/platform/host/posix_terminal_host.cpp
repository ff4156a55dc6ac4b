#include "posix_terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "host_io.h"
#include "host_wait.h"
#include "platform/terminal/terminal_questions.h"

namespace {

volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspendAsked = 0;
volatile std::sig_atomic_t continued = 0;

void NoteResize(int) {
    resized = 1;
    WakeHostWait();
}
void NoteSuspend(int) {
    suspendAsked = 1;
    WakeHostWait();
}
void NoteContinue(int) {
    continued = 1;
    WakeHostWait();
}

// Milliseconds to `until` for poll, rounded up so that a wait never ends
// just before its time; 0 once it has passed.
int PollMilliseconds(TerminalHost::Clock::time_point until) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - TerminalHost::Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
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

// What the handler sends and reads, set before it can run: only
// async-signal-safe calls below.
constexpr size_t MostEmergencyBytes = 256;
char emergencyBytes[MostEmergencyBytes];
volatile std::sig_atomic_t emergencyLength = 0;
volatile std::sig_atomic_t emergencyAnswers = 0;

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

// The screen put back, then the answers read; the keyboard goes back after
// this (TerminalKeyboard's restore is the older).
void PutBackNow() {
    if (emergencyLength > 0) {
        WriteInEmergency(emergencyBytes, static_cast<size_t>(emergencyLength));
        ReadTheAnswersOnTheirWay();
    }
}

}  // namespace

PosixTerminalHost::PosixTerminalHost(bool jobControl)
    : jobControl_(jobControl),
      input_(STDIN_FILENO),
      output_(jobControl ? OpenOwnOutput() : STDOUT_FILENO) {
    if (jobControl) {
        resized = 0;
        suspendAsked = 0;
        continued = 0;
        resize_ = std::make_unique<SignalHandler>(SIGWINCH, NoteResize);
        suspend_ = std::make_unique<SignalHandler>(SIGTSTP, NoteSuspend);
        continue_ = std::make_unique<SignalHandler>(SIGCONT, NoteContinue);
    }
}

PosixTerminalHost::~PosixTerminalHost() {
    if (keyboard_ && keyboard_->Taken()) {
        keyboard_->GiveBack();
    }
    if (output_ != STDOUT_FILENO) {
        close(output_);
    }
}

void PosixTerminalHost::TakeKeyboard() {
    if (!keyboard_) {
        keyboard_ = std::make_unique<TerminalKeyboard>(jobControl_);
    }
    keyboard_->Take();
}

void PosixTerminalHost::GiveKeyboardBack() {
    if (keyboard_) {
        keyboard_->GiveBack();
    }
}

void PosixTerminalHost::PutBackInAnEmergency(std::string_view bytes, bool answersOnTheirWay) {
    emergencyLength = 0;
    emergencyAnswers = answersOnTheirWay;
    size_t length = std::min(bytes.size(), MostEmergencyBytes);
    std::copy_n(bytes.data(), length, emergencyBytes);
    emergencyLength = static_cast<std::sig_atomic_t>(length);
    if (!emergency_) {
        emergency_ = std::make_unique<EmergencyRestore>(PutBackNow);
    }
}

TerminalHost::Clock::time_point PosixTerminalHost::Now() {
    return Clock::now();
}

size_t PosixTerminalHost::WriteWhatFits(std::string_view bytes) {
    return ::WriteWhatFits(output_, bytes);
}

void PosixTerminalHost::WaitToWrite(Clock::time_point until) {
    pollfd output{output_, POLLOUT, 0};
    poll(&output, 1, PollMilliseconds(until));
}

void PosixTerminalHost::WriteAll(std::string_view bytes) {
    ::WriteAll(output_, bytes);
}

size_t PosixTerminalHost::Read(char* into, size_t most, Clock::time_point until) {
    // From the background the terminal's input is the shell's: what comes
    // is not waited for, but the time is.
    if (isatty(input_) == 1 && !InForeground()) {
        Wait(until, false);
        return 0;
    }
    for (;;) {
        if (inputEnded_) {
            return 0;
        }
        pollfd ready{input_, POLLIN, 0};
        int polled = poll(&ready, 1, PollMilliseconds(until));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return 0;
        }
        ssize_t n = read(input_, into, most);
        if (n > 0) {
            return static_cast<size_t>(n);
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            inputEnded_ = true;
            NoteHangUp();
            return 0;
        }
    }
}

void PosixTerminalHost::DiscardInput() {
    if (InForeground()) {
        SignalHandler neverStop(SIGTTOU, SIG_IGN);
        tcflush(input_, TCIFLUSH);
    }
}

void PosixTerminalHost::Wait(Clock::time_point until, bool forInput) {
    WaitForHostOrInput(until, forInput ? input_ : -1);
}

bool PosixTerminalHost::CellCount(int& columns, int& rows) {
    return TerminalSize(output_, columns, rows);
}

bool PosixTerminalHost::PixelSize(int& width, int& height) {
    return TerminalPixelSize(output_, width, height);
}

bool PosixTerminalHost::InForeground() {
    return ::InForeground(input_);
}

void PosixTerminalHost::StopForJobControl(bool wholeJob) {
    SignalHandler stopNow(SIGTSTP, SIG_DFL);
    if (wholeJob) {
        kill(0, SIGTSTP);
    } else {
        raise(SIGTSTP);
    }
    // Here again after SIGCONT.
    continued = 0;
}

HostEvents PosixTerminalHost::TakeEvents() {
    // Each cleared as soon as it is seen: one that comes meanwhile stays.
    HostEvents events;
    if ((events.resized = resized != 0)) {
        resized = 0;
    }
    if ((events.suspendAsked = suspendAsked != 0)) {
        suspendAsked = 0;
    }
    if ((events.continued = continued != 0)) {
        continued = 0;
    }
    return events;
}
