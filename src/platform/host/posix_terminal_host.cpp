#include "posix_terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "host_io.h"
#include "host_wait.h"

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

// The bytes that put the screen back, where a signal handler can reach them.
constexpr size_t MostEmergencyBytes = 256;
char emergencyBytes[MostEmergencyBytes];
volatile std::sig_atomic_t emergencyLength = 0;

void PutBackNow() {
    if (emergencyLength > 0) {
        ssize_t ignored =
            write(STDOUT_FILENO, emergencyBytes, static_cast<size_t>(emergencyLength));
        (void)ignored;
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

void PosixTerminalHost::PutBackInAnEmergency(std::string_view bytes) {
    emergencyLength = 0;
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
