// The real program started with closed and strange standard streams, as a
// launcher, a script or a careless shell may start it: no window and no
// terminal to draw in, so the display refuses mode 13h. Whatever the
// streams, the run has a defined end: the refusal's exit code, and nothing
// left waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

enum class Stream { Closed, DevNull, DevFull, PipeReaderGone, PipeKept };

struct StreamsCase {
    const char* name;
    Stream input = Stream::DevNull;
    Stream output = Stream::PipeKept;
    Stream errors = Stream::DevNull;
};

void PrintTo(const StreamsCase& c, std::ostream* out) {
    *out << c.name;
}

// Puts `stream` on descriptor `fd` in the child; `kept` is the pipe the
// parent reads from.
void Arrange(int fd, Stream stream, const int kept[2], const int gone[2]) {
    switch (stream) {
        case Stream::Closed:
            close(fd);
            break;
        case Stream::DevNull:
            dup2(open("/dev/null", O_RDWR), fd);
            break;
        case Stream::DevFull:
            dup2(open("/dev/full", O_WRONLY), fd);
            break;
        case Stream::PipeReaderGone:
            dup2(gone[1], fd);
            break;
        case Stream::PipeKept:
            dup2(kept[1], fd);
            break;
    }
}

struct Ended {
    bool inTime = false;
    int exitCode = -1;
    std::string output;
    std::string errors;  // where they went to a pipe kept
};

// Everything there is in `fd` now.
void ReadWhatCame(int fd, std::string& into) {
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        into.append(buffer, static_cast<size_t>(n));
    }
}

Ended RunProgram(const StreamsCase& c) {
    int kept[2];
    int keptErrors[2];
    int gone[2];
    EXPECT_EQ(pipe(kept), 0);
    EXPECT_EQ(pipe(keptErrors), 0);
    EXPECT_EQ(pipe(gone), 0);
    close(gone[0]);  // nobody will ever read this one
    pid_t child = fork();
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        Arrange(STDIN_FILENO, c.input, kept, gone);
        Arrange(STDOUT_FILENO, c.output, kept, gone);
        Arrange(STDERR_FILENO, c.errors, keptErrors, gone);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(DUSKHORIZON_PROGRAM, DUSKHORIZON_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(kept[1]);
    close(keptErrors[1]);
    close(gone[1]);
    Ended ended;
    fcntl(kept[0], F_SETFL, O_NONBLOCK);
    fcntl(keptErrors[0], F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ReadWhatCame(kept[0], ended.output);
        ReadWhatCame(keptErrors[0], ended.errors);
        if (waitpid(child, &status, WNOHANG) == child) {
            ended.inTime = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended.inTime) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ReadWhatCame(kept[0], ended.output);
    ReadWhatCame(keptErrors[0], ended.errors);
    close(kept[0]);
    close(keptErrors[0]);
    return ended;
}

// Why the program opens no window here: with no display named, or built
// without the window machine.
#if DUSKHORIZON_WINDOW
constexpr const char* NoWindow = "DISPLAY and WAYLAND_DISPLAY are unset";
#else
constexpr const char* NoWindow = "this build opens no window";
#endif

class StreamsTest : public testing::TestWithParam<StreamsCase> {};

TEST_P(StreamsTest, TheRefusalEndsWithItsCode) {
    const StreamsCase& c = GetParam();
    Ended ended = RunProgram(c);
    ASSERT_TRUE(ended.inTime) << "still running after 30 s";
    EXPECT_EQ(ended.exitCode, 1);
    if (c.output == Stream::PipeKept) {
        EXPECT_EQ(ended.output, "\u25A0 VGA REQUIRED\n");
    }
    if (c.errors == Stream::PipeKept) {
        EXPECT_EQ(ended.errors, std::string("duskhorizon: no display: ") + NoWindow +
                                    " and standard output is not a terminal; run it in a "
                                    "terminal of at least 40 x 15 or on a desktop\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamsTest,
    testing::Values(StreamsCase{.name = "AllOrdinary"},
                    StreamsCase{.name = "ErrorsToAPipe", .errors = Stream::PipeKept},
                    StreamsCase{.name = "InputClosed", .input = Stream::Closed},
                    StreamsCase{.name = "OutputClosed", .output = Stream::Closed},
                    StreamsCase{.name = "ErrorsClosed", .errors = Stream::Closed},
                    StreamsCase{.name = "AllClosed",
                                .input = Stream::Closed,
                                .output = Stream::Closed,
                                .errors = Stream::Closed},
                    StreamsCase{.name = "OutputToDevFull", .output = Stream::DevFull},
                    StreamsCase{.name = "OutputToAPipeNobodyReads",
                                .output = Stream::PipeReaderGone}),
    [](const testing::TestParamInfo<StreamsCase>& info) { return std::string(info.param.name); });

}  // namespace
