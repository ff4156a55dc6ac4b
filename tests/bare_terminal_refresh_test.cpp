// The bare terminal's refreshes, on a pseudo-terminal: every refresh drawn
// for a whole-screen write shows one whole frame, its pixels with its own
// pulse and fade colours, as the same run on the headless machine has them.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/shared/bios_keys.h"
#include "shown_frames.h"

namespace {

constexpr std::pair<std::string_view, std::string_view> NearAnswers[] = {
    {"\x1b[5n", "\x1b[0n"}, {"\x1b[c", "\x1b[?62;22c"}};

// Answers the status and attributes questions in `read` at once, as a near
// terminal does (the rest it does not know), and keeps of it only a question
// cut off at its end, for the next read to finish.
void AnswerAsANearTerminal(int master, std::string& read) {
    for (const auto& [question, answer] : NearAnswers) {
        for (size_t at = read.find(question); at != std::string::npos;
             at = read.find(question, at + 1)) {
            ssize_t ignored = write(master, answer.data(), answer.size());
            (void)ignored;
        }
    }
    size_t escape = read.rfind('\x1b');
    std::string_view last =
        escape == std::string::npos ? "" : std::string_view(read).substr(escape);
    bool cutOff =
        std::any_of(std::begin(NearAnswers), std::end(NearAnswers), [&](const auto& near) {
            return last.size() < near.first.size() && near.first.starts_with(last);
        });
    read = cutOff ? std::string(last) : std::string();
}

// In the child, on the terminal: the exit status says how the frames held.
enum ChildStatus { AllFramesWhole = 0, AFrameMixed = 1, TooFewFrames = 2, RunFailed = 3 };

[[noreturn]] void RunOnTheTerminal() {
    RefreshWatcher watcher([] { PushKeystroke('a', KeyForCharacter('a')->scanCode); });
    std::unique_ptr<Machine> machine = MakeBareTerminalMachine(&watcher);
    if (RunProgram(*machine, ShippedPoolBytes, MainRoutine) != 0) {
        _exit(RunFailed);
    }
    machine.reset();
    std::string failure;
    int matched = FramesShownWhole(watcher, failure);
    // A frame the terminal could not take in time is skipped, never drawn
    // late: most are drawn, and every one drawn is whole.
    _exit(matched < 0 ? AFrameMixed : matched >= 10 ? AllFramesWhole : TooFewFrames);
}

TEST(BareTerminalRefresh, EachRefreshShowsOneWholeFrameInItsOwnColours) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 30;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    pid_t child = fork();
    if (child == 0) {
        close(master);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        RunOnTheTerminal();
    }
    close(slave);
    // Take in all the terminal is sent, and answer its status questions at
    // once, as a near terminal does, so that it never holds frames back.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool ended = false;
    std::string unread;  // a question cut in two between reads
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd output{master, POLLIN, 0};
        if (poll(&output, 1, 20) > 0) {
            char buffer[65536];
            ssize_t count = read(master, buffer, sizeof buffer);
            if (count <= 0) {
                pollfd none{};
                poll(&none, 0, 5);
            } else {
                unread.append(buffer, static_cast<size_t>(count));
                AnswerAsANearTerminal(master, unread);
            }
        }
        ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);
    ASSERT_TRUE(ended) << "the run did not end within 60 s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), AllFramesWhole)
        << "1: a refresh showed a frame in another frame's colours; 2: under 10 frames drawn; "
           "3: the run did not end with 0";
}

}  // namespace
