#include "host_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host_io.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pipe of the program's own, written by the handlers and watched by the
// waits: a signal that comes just before a wait begins still ends it.
int wakeRead = -1;
volatile int wakeWrite = -1;

void DrainWakes() {
    char bytes[64];
    while (read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

void PrepareHostWait() {
    int ends[2];
    if (wakeRead < 0 && pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
}

void WakeHostWait() {
    if (wakeWrite >= 0) {
        int saved = errno;
        char byte = 1;
        ssize_t ignored = write(wakeWrite, &byte, 1);  // a full pipe wakes as well
        (void)ignored;
        errno = saved;
    }
}

void WaitForHostOrInput(Clock::time_point until, int input) {
    PrepareHostWait();
    auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) {
        return;
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec timeout{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    // Input is not the program's while it is in the background.
    bool watchInput = input >= 0 && InForeground(input);
    pollfd watched[2] = {{wakeRead, POLLIN, 0}, {input, POLLIN, 0}};
    int polled = ppoll(watched, watchInput ? 2 : 1, &timeout, nullptr);
    if (polled > 0 && (watched[0].revents & POLLIN)) {
        DrainWakes();
    }
}
