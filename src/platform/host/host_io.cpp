#include "host_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "host_signals.h"

namespace {

constexpr int FullWaitMilliseconds = 100;

}  // namespace

size_t WriteWhatFits(int fd, std::string_view bytes) {
    size_t sent = 0;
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

namespace {

// "CSI 16 t" asks for the cell size, answered "CSI 6 ; height ; width t";
// the primary attributes ("CSI c", answered "CSI ? ... c") follow because
// every terminal answers those: a terminal that keeps quiet about its cells
// is then known at once instead of after the whole wait.
constexpr char CellSizeQuestion[] = "\x1b[16t\x1b[c";

// The answers as they come in, byte by byte, from the keys around them.
struct AnswerReader {
    explicit AnswerReader(std::string& typedBytes) : typed(typedBytes) {}

    std::string& typed;
    std::string sequence;  // from an ESC, while it may still be an answer
    int width = 0;
    int height = 0;
    bool toldCellSize = false;
    bool done = false;  // the attributes have come: nothing more to wait for

    void Take(char byte) {
        if (sequence.empty()) {
            if (byte == '\x1b') {
                sequence = byte;
            } else {
                typed += byte;
            }
            return;
        }
        sequence += byte;
        bool parameter = (byte >= '0' && byte <= '9') || byte == ';' || byte == '?';
        if (sequence.size() == 2 ? byte == '[' : parameter) {
            if (sequence.size() <= 32) {
                return;
            }
        } else if (byte == 't' || byte == 'c') {
            if (Answered(byte)) {
                sequence.clear();
                return;
            }
        }
        // Some key's sequence: it goes to the keys, and an ESC that cut it
        // short may begin the answer.
        if (byte == '\x1b') {
            sequence.pop_back();
            typed += sequence;
            sequence.assign(1, byte);
        } else {
            typed += sequence;
            sequence.clear();
        }
    }

    bool Answered(char final) {
        std::string_view parameters = std::string_view(sequence).substr(2, sequence.size() - 3);
        if (final == 'c') {
            done = !parameters.empty() && parameters[0] == '?';
            return done;
        }
        int fields[3] = {-1, -1, -1};
        int count = 0;
        int value = -1;
        for (char c : parameters) {
            if (c == ';' && count < 2 && value >= 0) {
                fields[count++] = value;
                value = -1;
            } else if (c >= '0' && c <= '9' && value < 100000) {
                value = (value < 0 ? 0 : value * 10) + (c - '0');
            } else {
                return false;
            }
        }
        fields[count] = value;
        if (count != 2 || fields[0] != 6 || fields[1] <= 0 || fields[2] <= 0) {
            return false;
        }
        height = fields[1];
        width = fields[2];
        toldCellSize = true;
        return true;
    }
};

}  // namespace

void ReadBytesUntil(int input, int wait, const std::function<bool(char)>& take) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{input, POLLIN, 0};
        int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return;
        }
        char byte;
        ssize_t n = read(input, &byte, 1);
        if (n == 1) {
            if (take(byte)) {
                return;
            }
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

bool AskCellPixelSize(int input, int output, int wait, int& width, int& height,
                      std::string& typed) {
    if (!isatty(input) || !InForeground(input)) {
        return false;
    }
    WriteAll(output, CellSizeQuestion);
    AnswerReader reader(typed);
    ReadBytesUntil(input, wait, [&reader](char byte) {
        reader.Take(byte);
        return reader.done;
    });
    typed += reader.sequence;  // an unfinished sequence is the keys' again
    if (reader.toldCellSize) {
        width = reader.width;
        height = reader.height;
    }
    return reader.toldCellSize;
}

bool InForeground(int fd) {
    pid_t foreground = tcgetpgrp(fd);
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
    return flags != -1 && ((flags & O_ACCMODE) == O_RDWR || (flags & O_ACCMODE) == access);
}

void KeepStandardDescriptorsTaken() {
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
