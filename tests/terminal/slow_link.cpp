// A slow link between a program and the terminal it runs in, as sshd and a
// network make one: the program's pty is read at once into a queue, which
// goes on to the terminal at a fixed rate; what the terminal sends (keys,
// answers) goes straight through. The pty never fills; the queue does.
//
//   duskhorizon-slow-link [OPTION...] BYTES-PER-SECOND REPORT PROGRAM [ARGUMENT...]
//
// Options, for trials of a far terminal:
//   --answers-late SECONDS   what the terminal sends that begins with ESC
//                            (its answers) reaches the program that much later
//                            (and what follows, in order)
//   --stall AT SECONDS       nothing goes on to the terminal from AT seconds
//                            after the start, for SECONDS
//   --end key|int|term AT    AT seconds after the start, a key ("a") or a
//                            Ctrl+C typed, or a SIGTERM sent
//
// Runs PROGRAM on a pty of the terminal's size and ends with its exit code.
// REPORT gets, once the queue has gone out after the program's end:
//   end-to-last-byte SECONDS     the program's end to the last byte sent on
//   key-to-frame SECONDS         the first key typed to the first frame the
//                                program made after it, sent on
//   key-to-last-byte SECONDS     the first key typed to the last byte sent on
//                                (the farewell on the screen)
//   frames-per-second N          frames sent on while the animation ran
//   most-frames-queued N         frames in the queue at once, at most
//   most-bytes-queued N
//   shell-read N                 bytes the terminal sent after the program
//                                ended, which sshd would hand to the shell:
//                                read as a shell would, up to a second after
//                                the queue has gone out
// A frame is what ends with the end of a synchronized update (CSI ? 2026 l).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view FrameEnd = "\x1b[?2026l";
// How long after the last byte has gone out the reader standing for the
// shell goes on reading: far longer than the terminal takes to answer.
constexpr auto ShellReadsFor = std::chrono::seconds(1);

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Link {
    std::string queue;      // bytes not sent on yet, from `sent`
    size_t queuedFrom = 0;  // the offset of queue[0] in all bytes read
    size_t read = 0;
    // The offsets just past each frame's end in the queue, with when it was read.
    struct Frame {
        size_t end;
        Clock::time_point readAt;
    };
    std::deque<Frame> frames;
    std::string tail;  // the last bytes read, for a frame end split between reads

    void Take(std::string_view bytes, Clock::time_point now) {
        std::string window = tail + std::string(bytes);
        size_t windowStart = read - tail.size();
        for (size_t at = window.find(FrameEnd); at != std::string::npos;
             at = window.find(FrameEnd, at + 1)) {
            frames.push_back({windowStart + at + FrameEnd.size(), now});
        }
        queue += bytes;
        read += bytes.size();
        tail = window.substr(window.size() - std::min(window.size(), FrameEnd.size() - 1));
    }
};

}  // namespace

int main(int argc, char** argv) {
    double answersLate = 0, stallAt = -1, stallFor = 0, endAt = -1;
    std::string_view ending;
    int first = 1;
    for (; first < argc && std::string_view(argv[first]).starts_with("--"); ++first) {
        std::string_view option = argv[first];
        if (option == "--answers-late" && first + 1 < argc) {
            answersLate = std::atof(argv[++first]);
        } else if (option == "--stall" && first + 2 < argc) {
            stallAt = std::atof(argv[++first]);
            stallFor = std::atof(argv[++first]);
        } else if (option == "--end" && first + 2 < argc) {
            ending = argv[++first];
            endAt = std::atof(argv[++first]);
        } else {
            first = argc;
        }
    }
    if (argc - first < 3) {
        std::fprintf(stderr,
                     "usage: duskhorizon-slow-link [--answers-late S] [--stall AT S] "
                     "[--end key|int|term AT] BYTES-PER-SECOND REPORT PROGRAM...\n");
        return 2;
    }
    argv += first - 1;
    double rate = std::atof(argv[1]);
    winsize size{};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    if (child < 0) {
        return 2;
    }
    termios found{};
    bool terminal = tcgetattr(STDIN_FILENO, &found) == 0;
    if (terminal) {
        termios raw = found;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }

    Link link;
    Clock::time_point start = Clock::now(), lastSent = start, ended{}, keyAt{};
    Clock::time_point firstFrameSent{}, lastAnimationFrameSent{};
    long animationFramesSent = 0;
    double afterKey = -1;
    size_t mostFrames = 0, mostBytes = 0;
    double allowance = 0;
    int code = -1;
    bool programOpen = true;
    size_t shellRead = 0;
    bool reaped = false;
    Clock::time_point queueOut{};
    // What the terminal sent, on its way up to the program.
    struct Upward {
        Clock::time_point at;
        std::string bytes;
    };
    std::deque<Upward> upward;
    auto after = [&](double seconds) {
        return start +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    auto typeNow = [&](std::string_view bytes) {
        upward.push_back({Clock::now(), std::string(bytes)});
    };
    for (;;) {
        Clock::time_point now = Clock::now();
        if (endAt >= 0 && now >= after(endAt) && programOpen) {
            endAt = -1;
            if (ending == "key") {
                typeNow("a");
            } else if (ending == "int") {
                typeNow("\x03");
            } else if (ending == "term") {
                kill(child, SIGTERM);
            }
        }
        int status = 0;
        if (!reaped && waitpid(child, &status, WNOHANG) == child) {
            reaped = true;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // What has come up by now goes to the program, or, once it has
        // ended, to the shell.
        while (!upward.empty() && upward.front().at <= now) {
            if (!programOpen) {
                shellRead += upward.front().bytes.size();
            } else {
                ssize_t ignored =
                    write(master, upward.front().bytes.data(), upward.front().bytes.size());
                (void)ignored;
            }
            upward.pop_front();
        }
        bool stalled = stallAt >= 0 && now >= after(stallAt) && now < after(stallAt + stallFor);
        allowance = std::min(allowance + rate * Seconds(now - lastSent), rate / 50);
        lastSent = now;
        if (!link.queue.empty() && allowance >= 1 && !stalled) {
            size_t count = std::min(link.queue.size(), static_cast<size_t>(allowance));
            ssize_t n = write(STDOUT_FILENO, link.queue.data(), count);
            if (n > 0) {
                allowance -= static_cast<double>(n);
                link.queue.erase(0, static_cast<size_t>(n));
                link.queuedFrom += static_cast<size_t>(n);
                while (!link.frames.empty() && link.frames.front().end <= link.queuedFrom) {
                    if (firstFrameSent == Clock::time_point{}) {
                        firstFrameSent = now;
                    }
                    if (keyAt == Clock::time_point{}) {
                        ++animationFramesSent;
                        lastAnimationFrameSent = now;
                    } else if (afterKey < 0 && link.frames.front().readAt > keyAt) {
                        afterKey = Seconds(now - keyAt);
                    }
                    link.frames.pop_front();
                }
            }
        }
        if (!programOpen && link.queue.empty() && upward.empty()) {
            if (queueOut == Clock::time_point{}) {
                queueOut = now;
            } else if (now - queueOut >= ShellReadsFor) {
                break;
            }
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
        int wait = link.queue.empty() && upward.empty() ? 20 : 1;
        if (poll(fds, programOpen ? 2 : 1, wait) < 0 && errno != EINTR) {
            break;
        }
        char bytes[65536];
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            if (n > 0) {
                // A key: anything that does not begin with ESC, as the
                // terminal's answers all do. Answers come late where asked,
                // and nothing overtakes what came before it.
                bool answer = bytes[0] == '\x1b';
                if (keyAt == Clock::time_point{} && !answer && programOpen) {
                    keyAt = Clock::now();
                }
                Clock::time_point at = answer ? after(Seconds(now - start) + answersLate) : now;
                if (!upward.empty()) {
                    at = std::max(at, upward.back().at);
                }
                upward.push_back({at, std::string(bytes, static_cast<size_t>(n))});
            }
        }
        if (programOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = read(master, bytes, sizeof bytes);
            if (n > 0) {
                link.Take(std::string_view(bytes, static_cast<size_t>(n)), Clock::now());
                mostFrames = std::max(mostFrames, link.frames.size());
                mostBytes = std::max(mostBytes, link.queue.size());
            } else if (n == 0 || errno != EINTR) {
                programOpen = false;
                if (!reaped) {
                    waitpid(child, &status, 0);
                    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                ended = Clock::now();
            }
        }
    }
    Clock::time_point lastByte = queueOut;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &found);
    }
    if (std::FILE* report = std::fopen(argv[2], "w")) {
        double animation = Seconds(lastAnimationFrameSent - firstFrameSent);
        std::fprintf(report, "end-to-last-byte %.3f\n", Seconds(lastByte - ended));
        std::fprintf(report, "key-to-frame %.3f\n", afterKey);
        std::fprintf(report, "key-to-last-byte %.3f\n",
                     keyAt == Clock::time_point{} ? -1.0 : Seconds(lastByte - keyAt));
        std::fprintf(report, "frames-per-second %.1f\n",
                     animation > 0 ? (animationFramesSent - 1) / animation : 0.0);
        std::fprintf(report, "most-frames-queued %zu\n", mostFrames);
        std::fprintf(report, "most-bytes-queued %zu\n", mostBytes);
        std::fprintf(report, "shell-read %zu\n", shellRead);
        std::fclose(report);
    }
    return code;
}
