/*
 * Wraps the system calls the console makes on its descriptors. The write loop retries interrupted
 * calls and leaves in errno why it stopped, which the waiting writer reads to choose between
 * polling and giving up. A hang-up met while writing becomes one process-wide flag that stays set
 * until it is cleared.
 */
#include "host_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

namespace {

constexpr int FullWaitMilliseconds = 100;

volatile std::sig_atomic_t hangUpNoted = 0;

}  // namespace

void NoteHangUp() {
    hangUpNoted = 1;
}

bool HangUpNoted() {
    return hangUpNoted != 0;
}

void ForgetHangUp() {
    hangUpNoted = 0;
}

size_t WriteWhatFits(int fd, std::string_view bytes) {
    size_t sent = 0;
    // A write returning 0 sets no errno; without this, WriteAll could wait on a stale EAGAIN.
    errno = 0;
    while (sent < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            if (n < 0 && errno == EIO) {
                NoteHangUp();
            }
            break;
        }
    }
    return sent;
}

void WriteAll(int fd, std::string_view bytes) {
    for (;;) {
        // Of 10 bytes with 4 taken before EAGAIN, the last 6 go round again after the poll.
        bytes.remove_prefix(WriteWhatFits(fd, bytes));
        if (bytes.empty() || errno != EAGAIN) {
            return;
        }
        pollfd output{fd, POLLOUT, 0};
        poll(&output, 1, FullWaitMilliseconds);
    }
}

bool TerminalSize(int fd, int& columns, int& rows) {
    winsize size{};
    // On failure or a zero size the caller's values stay untouched, so defaults set beforehand
    // survive.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return false;
    }
    columns = std::min<int>(size.ws_col, LargestTerminalColumns);
    rows = std::min<int>(size.ws_row, LargestTerminalRows);
    return true;
}

bool TerminalPixelSize(int fd, int& width, int& height) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_xpixel == 0 || size.ws_ypixel == 0) {
        return false;
    }
    width = size.ws_xpixel;
    height = size.ws_ypixel;
    return true;
}

bool InForeground(int fd) {
    pid_t foreground = tcgetpgrp(fd);
    // ENOTTY also comes from pipes and files, hence isatty.
    return foreground == getpgrp() || (foreground == -1 && errno == ENOTTY && isatty(fd));
}

uint64_t HostMilliseconds() {
    static const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool OpenFor(int fd, int access) {
    int flags = fcntl(fd, F_GETFL);
    // O_RDONLY is 0 on Linux, so the masked mode is compared, not tested as a bit.
    return flags != -1 && ((flags & O_ACCMODE) == O_RDWR || (flags & O_ACCMODE) == access);
}

void KeepStandardDescriptorsTaken() {
    // Ascending order matters: with 0 and 2 closed, 0 is filled first, leaving 2 the lowest free.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor: this one, the ones below being taken.
            int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened != fd && opened >= 0) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}
