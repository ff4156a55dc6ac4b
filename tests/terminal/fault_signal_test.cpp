// The real program killed by a fault's signal (SIGSEGV, SIGBUS, SIGABRT)
// in the middle of an image, on a pseudo-terminal whose far side this test
// plays: a terminal that draws sixel or kitty images and answers the
// program's questions, each answer a little late, as over a network. The
// image goes, the modes the picture set go back, the answers on their way
// reach the program and not the shell, the line discipline is as found,
// and the process dies of its signal (its core kept where cores are).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// The signal goes on to the handler the program found: under
// AddressSanitizer that is the sanitizer's own for SIGSEGV and SIGBUS,
// which reports the fault and exits with 1.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizerHandlesFaults = true;
#else
constexpr bool SanitizerHandlesFaults = false;
#endif

// How late each answer comes once the images have begun: later than a
// frame, so that answers are always on their way.
constexpr auto AnswerDelay = std::chrono::milliseconds(40);
constexpr auto Patience = std::chrono::seconds(30);

struct ImageTerminal {
    const char* name;
    const char* attributes;  // the answer to CSI c
    bool kitty;              // answers the kitty graphics query OK
    const char* imageStart;  // what an image begins with
    const char* imageGone;   // what takes it off again
};

struct FaultCase {
    ImageTerminal terminal;
    int signal;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.terminal.name << " " << strsignal(c.signal);
}

const ImageTerminal Sixel{"sixel", "\x1b[?64;4;22c", false, "\x1bP0;1;0q", "\x1b[?8452l"};
const ImageTerminal Kitty{"kitty", "\x1b[?62;22c", true, "\x1b_Ga=T", "\x1b_Ga=d,d=I,i=7"};

// The far side of the program's terminal: takes in all it is sent, and
// answers each question in turn, AnswerDelay after it came.
class PlayedTerminal {
  public:
    explicit PlayedTerminal(const ImageTerminal& kind) : kind_(kind) {}

    void Take(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            sent += bytes[i];
            imagesBegun += EndsWith(kind_.imageStart);
            Answer("\x1b[5n", "\x1b[0n");
            Answer("\x1b[c", kind_.attributes);
            if (kind_.kitty) {
                Answer("a=q,t=d,f=24;AAAA\x1b\\", "\x1b_Gi=31;OK\x1b\\");
            }
        }
    }
    // The answers whose time has come, written to `far`.
    void SendDue(int far) {
        while (!due_.empty() && due_.front().at <= Clock::now()) {
            const std::string& bytes = due_.front().bytes;
            EXPECT_EQ(write(far, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            due_.pop_front();
        }
    }
    bool AnswersDue() const { return !due_.empty(); }

    std::string sent;
    int imagesBegun = 0;

  private:
    bool EndsWith(std::string_view bytes) const {
        return sent.size() >= bytes.size() &&
               sent.compare(sent.size() - bytes.size(), bytes.size(), bytes) == 0;
    }
    // The questions at the start at once: the program waits only a moment
    // for them before it chooses how to draw.
    void Answer(std::string_view question, const char* answer) {
        if (EndsWith(question)) {
            due_.push_back(
                {Clock::now() + (imagesBegun > 0 ? AnswerDelay : Clock::duration{}), answer});
        }
    }

    struct Due {
        Clock::time_point at;
        std::string bytes;
    };
    const ImageTerminal& kind_;
    std::deque<Due> due_;
};

// Bytes waiting to be read at `fd`.
std::string ReadWaiting(int fd) {
    std::string bytes;
    char chunk[4096];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

class FaultSignalTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultSignalTest, MidImageLeavesTheTerminalAsFoundThenDiesOfIt) {
    const FaultCase& c = GetParam();
    int far = -1, near = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 40;
    size.ws_xpixel = 1000;  // cells of 10 x 20 pixels, for the sixel image
    size.ws_ypixel = 800;
    ASSERT_EQ(openpty(&far, &near, nullptr, nullptr, &size), 0);
    termios found{};
    ASSERT_EQ(tcgetattr(near, &found), 0);
    pid_t child = fork();
    if (child == 0) {
        close(far);
        setsid();
        ioctl(near, TIOCSCTTY, 0);
        dup2(near, STDIN_FILENO);
        dup2(near, STDOUT_FILENO);
        close(near);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        // Its answers come late once the images have begun, as a slow
        // link's: the image named, so that it is kept whatever rate they tell.
        setenv("DUSKHORIZON_PICTURE", c.terminal.name, 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(DUSKHORIZON_PROGRAM, DUSKHORIZON_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The near side stays open here, as the shell keeps its terminal: what
    // reaches it after the program is what the shell would read.
    PlayedTerminal terminal(c.terminal);
    auto deadline = Clock::now() + Patience;
    bool killed = false;
    size_t killedAt = 0;
    int status = 0;
    bool ended = false;
    while (Clock::now() < deadline && (!ended || terminal.AnswersDue())) {
        pollfd ready{far, POLLIN, 0};
        if (poll(&ready, 1, 5) > 0 && (ready.revents & POLLIN)) {
            // Small reads: the signal comes between an image's first bytes
            // and its last, as the terminal sees them.
            char bytes[256];
            ssize_t n = read(far, bytes, sizeof bytes);
            if (n > 0) {
                terminal.Take(bytes, static_cast<size_t>(n));
            }
        }
        terminal.SendDue(far);
        // The third image begun and not yet ended: the images are on,
        // answers on their way.
        if (!killed && terminal.imagesBegun >= 3 &&
            terminal.sent.rfind(c.terminal.imageStart) > terminal.sent.rfind("\x1b\\")) {
            kill(child, c.signal);
            killed = true;
            killedAt = terminal.sent.size();
        }
        ended = ended || waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << (killed ? "still running after its signal" : "no third image begun");
    }
    ASSERT_TRUE(killed) << "the program ended before its images began";
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.signal) ||
                (SanitizerHandlesFaults && c.signal != SIGABRT && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 1))
        << "status " << status << ": not ended by its signal";
    // A line's end after the last answer, as a user might type: once the
    // shell could read it, the line discipline has taken in (and echoed)
    // all that came before it.
    ASSERT_EQ(write(far, "\n", 1), 1);
    std::string reachedTheShell;
    while (reachedTheShell.empty() && Clock::now() < deadline) {
        pollfd ready{near, POLLIN, 0};
        poll(&ready, 1, 5);
        reachedTheShell = ReadWaiting(near);
    }
    while (terminal.sent.find("\r\n", killedAt) == std::string::npos && Clock::now() < deadline) {
        pollfd ready{far, POLLIN, 0};
        poll(&ready, 1, 5);
        terminal.sent += ReadWaiting(far);
    }
    std::string after = terminal.sent.substr(killedAt);
    size_t gone = after.find(c.terminal.imageGone);
    size_t normalScreen = after.find("\x1b[?1049l");
    EXPECT_NE(gone, std::string::npos) << "the image is never taken off";
    EXPECT_NE(normalScreen, std::string::npos) << "the normal screen never comes back";
    EXPECT_LT(after.find("\x1b\\"), gone) << "the image's string is not ended first";
    EXPECT_LT(gone, normalScreen);
    termios left{};
    ASSERT_EQ(tcgetattr(near, &left), 0);
    EXPECT_EQ(left.c_lflag, found.c_lflag);
    EXPECT_EQ(left.c_iflag, found.c_iflag);
    EXPECT_EQ(std::memcmp(left.c_cc, found.c_cc, sizeof left.c_cc), 0);
    // Every answer went to the program: none echoed, none left for the shell.
    // As echoed with ECHOCTL: no sixel data holds a digit after '['.
    for (const char* echoed : {"^[[0n", "^[[?6"}) {
        EXPECT_EQ(after.find(echoed), std::string::npos) << "an answer echoed";
    }
    EXPECT_EQ(reachedTheShell, "\n");
    close(near);
    close(far);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSignalTest,
                         testing::Values(FaultCase{Sixel, SIGSEGV}, FaultCase{Sixel, SIGABRT},
                                         FaultCase{Sixel, SIGBUS}, FaultCase{Kitty, SIGSEGV},
                                         FaultCase{Kitty, SIGABRT}, FaultCase{Kitty, SIGBUS}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.terminal.name) +
                                    sigabbrev_np(info.param.signal);
                         });

}  // namespace
