#include "host_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>

#include "host_signals.h"
#include "platform/terminal/questions_asked.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long an ending signal may take to end the run before the watchdog
// ends it: the longest an ordered ending takes, the answers on their way
// waited for as long as any terminal takes (QuestionsAsked's
// UnmeasuredPatience), and as long again for the rest.
constexpr Clock::duration EndingSignalPatience = 2 * QuestionsAsked::UnmeasuredPatience;

// A byte in the pipe: look at the display watched again. Any other byte is
// an ending signal's exit code.
constexpr unsigned char LookAgain = 0;

struct WatchedDisplay {
    int fd = -1;
    int code = 0;
    const char* line = nullptr;
};

std::mutex mutex;
std::condition_variable caughtUp;
// Written by the signal handlers, set before any is installed.
volatile int pipeIn = -1;
int pipeOut = -1;
pid_t runningIn = 0;  // the process the thread runs in: a fork's child has none
WatchedDisplay asked;
uint64_t askedTimes = 0;
uint64_t seenTimes = 0;

// What the thread has taken of the pipe's bytes: the first ending code, and
// whether the display watched must be looked at again.
bool TakeThePipe(int& endingCode, Clock::time_point& endBy) {
    unsigned char bytes[64];
    ssize_t n = read(pipeOut, bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] != LookAgain && endingCode == 0) {
            endingCode = bytes[i];
            endBy = Clock::now() + EndingSignalPatience;
        }
    }
    return n > 0;
}

int MillisecondsUntil(Clock::time_point moment) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - Clock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

[[noreturn]] void Watch() {
    WatchedDisplay display;
    int endingCode = 0;
    Clock::time_point endBy{};
    for (;;) {
        // POLLRDHUP alone: woken by the other side going, never by its data.
        pollfd watched[2] = {{pipeOut, POLLIN, 0}, {display.fd, POLLRDHUP, 0}};
        int ready =
            poll(watched, display.fd >= 0 ? 2 : 1, endingCode != 0 ? MillisecondsUntil(endBy) : -1);
        if (endingCode != 0 && Clock::now() >= endBy) {
            EndHostNow(endingCode, nullptr);
        }
        if (ready <= 0) {
            continue;
        }
        if (watched[1].revents & POLLNVAL) {
            display = {};  // closed without a word: nothing to watch
        } else if (watched[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
            EndHostNow(display.code, display.line);
        }
        if ((watched[0].revents & POLLIN) && TakeThePipe(endingCode, endBy)) {
            std::lock_guard<std::mutex> lock(mutex);
            display = asked;
            seenTimes = askedTimes;
            caughtUp.notify_all();
        }
    }
}

void Tell(unsigned char byte) {
    int saved = errno;  // in a handler, the interrupted code's errno stays
    if (pipeIn >= 0) {
        ssize_t ignored = write(pipeIn, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

// The display to watch is `display` once the thread has seen it.
void Ask(const WatchedDisplay& display) {
    std::unique_lock<std::mutex> lock(mutex);
    asked = display;
    uint64_t times = ++askedTimes;
    Tell(LookAgain);
    caughtUp.wait(lock, [times] { return seenTimes >= times; });
}

}  // namespace

void StartWatchdog() {
    std::lock_guard<std::mutex> lock(mutex);
    if (runningIn == getpid()) {
        return;
    }
    if (pipeOut >= 0) {  // the parent's, before a fork
        close(pipeIn);
        close(pipeOut);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeIn = pipeOut = -1;
        return;  // no watchdog: the main thread's own endings still hold
    }
    pipeOut = ends[0];
    asked = {};
    askedTimes = seenTimes = 0;
    // Every signal blocked in the thread, from its first instruction.
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    std::thread(Watch).detach();
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    pipeIn = ends[1];
    runningIn = getpid();
}

void WatchdogEndsBy(int code) {
    Tell(static_cast<unsigned char>(code));
}

void WatchDisplayConnection(int fd, int code, const char* line) {
    StartWatchdog();
    if (pipeIn >= 0) {
        Ask({fd, code, line});
    }
}

void StopWatchingDisplayConnection() {
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = runningIn == getpid() && pipeIn >= 0;
    }
    if (running) {
        Ask({});
    }
}
