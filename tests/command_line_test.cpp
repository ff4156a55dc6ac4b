// The real program's command line: --help and --version answer on standard
// output and end before anything starts; an unknown option is a mistake;
// words that are no options are ignored.
// Started with no display and no terminal, a run that does start says
// "VGA REQUIRED", so its absence shows that nothing started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

// Runs the built program as a child process for each case and compares its exit code, standard
// output and standard error with exact or leading text. RunWith does the work: it forks, gives the
// child a standard input, output and error that are no terminal, removes the display variables,
// and collects both streams until they end or 30 seconds pass. The tests share no state, since
// each run has its own pipes and its own result. They cover answers that end at once, answers that
// cannot be written, rejected options, and runs that start but find nowhere to draw.
struct Ended {
    int exitCode = -1;  // -1: still running after the deadline, then killed
    std::string output;
    std::string errors;
};

// Takes one read of at most 4096 bytes, so longer output needs further calls. End of stream and a
// read error both give false, which the loop in RunWith takes as the end of that stream.
bool ReadInto(int fd, std::string& text) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return n > 0;
}

// Where the program's standard output goes.
enum class Output { Pipe, FullDevice, Closed };

Ended RunWith(std::vector<std::string> arguments, Output to = Output::Pipe) {
    int output[2];
    int errors[2];
    EXPECT_EQ(pipe(output), 0);
    EXPECT_EQ(pipe(errors), 0);
    arguments.insert(arguments.begin(), DUSKHORIZON_PROGRAM);
    // These pointers lead into the strings of `arguments`, so they are gathered only after the
    // insertion above, which may move the strings; the vector must stay unchanged until execv.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        if (to == Output::FullDevice) {
            // Every write to /dev/full fails as if the disk were full, while opening it succeeds.
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        } else if (to == Output::Closed) {
            close(STDOUT_FILENO);
        }
        dup2(errors[1], STDERR_FILENO);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves the test process's copied buffers and exit
        // handlers alone, and 127 matches none of the codes the tests expect.
        _exit(127);
    }
    // The parent must give up its write ends: while it held them, the pipes would never report
    // their end and each run would last until the deadline.
    close(output[1]);
    close(errors[1]);
    Ended ended;
    // Both pipes are watched together, so a child that fills one cannot block while the parent
    // waits on the other.
    pollfd streams[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    std::string* texts[2] = {&ended.output, &ended.errors};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int streamsOpen = 2;
    while (streamsOpen > 0 && std::chrono::steady_clock::now() < deadline) {
        // The 100 ms limit brings the loop back to its deadline check even when the child stays
        // silent.
        if (poll(streams, 2, 100) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].revents != 0 && !ReadInto(streams[i].fd, *texts[i])) {
                streams[i].fd = -1;  // ended: poll passes over it from now on
                --streamsOpen;
            }
        }
    }
    // Killing comes before waitpid, which would otherwise wait as long as the child runs.
    if (streamsOpen > 0) {
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1 too, as it has no exit code of its own.
    ended.exitCode = streamsOpen == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(output[0]);
    close(errors[0]);
    return ended;
}

TEST(CommandLine, VersionIsTheProjectsAndNothingStarts) {
    Ended ended = RunWith({"--version"});
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.output, "duskhorizon " DUSKHORIZON_VERSION "\n");
    EXPECT_EQ(ended.errors, "");
}

TEST(CommandLine, HelpTellsTheKeysAndTheOptionsAndNothingStarts) {
    Ended ended = RunWith({"--help"});
    EXPECT_EQ(ended.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this checks a prefix; 0u is where
    // it was found.
    EXPECT_EQ(ended.output.rfind("Usage: duskhorizon [--fullscreen] [--window | --terminal]\n", 0),
              0u)
        << ended.output;
    for (const char* told : {"Alt+Enter", "Ctrl+C", "--fullscreen", "--window", "--terminal",
                             "-h, --help", "--version", "SDL_VIDEODRIVER=wayland",
                             "DUSKHORIZON_PICTURE=halfblocks|16|256|24bit|sixel|kitty"}) {
        EXPECT_NE(ended.output.find(told), std::string::npos) << told;
    }
    EXPECT_EQ(ended.output.find("VGA REQUIRED"), std::string::npos);
    EXPECT_EQ(ended.errors, "");
    EXPECT_EQ(RunWith({"-h"}).output, ended.output);
}

// An answer nobody got is no success: the exit code and a line say so.
TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithOneAndSaysSo) {
    for (const char* asked : {"--help", "--version"}) {
        for (Output to : {Output::FullDevice, Output::Closed}) {
            Ended ended = RunWith({asked}, to);
            const char* where = to == Output::FullDevice ? "/dev/full" : "closed output";
            EXPECT_EQ(ended.exitCode, 1) << asked << " into " << where;
            std::string said = std::string("duskhorizon: ") + asked + " could not be written: ";
            EXPECT_EQ(ended.errors.rfind(said, 0), 0u)
                << asked << " into " << where << ": " << ended.errors;
            // A single newline means the reason after the prefix stays on the same line and
            // nothing else is reported.
            EXPECT_EQ(std::count(ended.errors.begin(), ended.errors.end(), '\n'), 1)
                << asked << " into " << where << ": " << ended.errors;
        }
    }
}

TEST(CommandLine, OfHelpAndVersionTheFirstCountsAmongOtherOptions) {
    EXPECT_EQ(RunWith({"--window", "--version", "--help"}).output,
              "duskhorizon " DUSKHORIZON_VERSION "\n");
    EXPECT_EQ(RunWith({"file", "-h", "--version", "--fullscreen"}).output.rfind("Usage: ", 0), 0u);
}

// One line naming the option and the hint, and nothing started, wherever
// the option stands.
TEST(CommandLine, AnUnknownOptionIsAMistakeSaidInOneLine) {
    // Each line pairs by index with the option in `named`. An unknown option wins even over a
    // later --help, a value after --version is not accepted, and -hx is not read as -h.
    const std::vector<std::vector<std::string>> lines = {
        {"-x"}, {"--frobnicate", "--help"}, {"--version=2"}, {"--window", "-hx"}, {"word", "-v"}};
    const std::vector<std::string> named = {"-x", "--frobnicate", "--version=2", "-hx", "-v"};
    for (size_t i = 0; i < lines.size(); ++i) {
        Ended ended = RunWith(lines[i]);
        EXPECT_EQ(ended.exitCode, 2) << named[i];
        EXPECT_EQ(ended.output, "") << named[i];
        EXPECT_EQ(ended.errors, "duskhorizon: unknown option '" + named[i] +
                                    "'\nTry 'duskhorizon --help' for more information.\n");
    }
}

TEST(CommandLine, WordsThatAreNoOptionsAreIgnoredAndTheRunStarts) {
    // A lone "-" counts as a word, and after "--" even -x and --help do, so neither an error nor
    // the help appears.
    for (const std::vector<std::string>& line :
         std::vector<std::vector<std::string>>{{"help"}, {"file", "-"}, {"--", "-x", "--help"}}) {
        Ended ended = RunWith(line);
        EXPECT_EQ(ended.exitCode, 1) << line[0];
        EXPECT_EQ(ended.output, "\u25A0 VGA REQUIRED\n") << line[0];
    }
}

// Neither a display nor a terminal here: each choice says why it cannot
// draw, in its own words.
TEST(CommandLine, AChosenDisplayThatCannotDrawSaysWhy) {
    struct Case {
        const char* option;
        const char* why;
    };
    for (const Case& c :
         {Case{"--window",
               "duskhorizon: --window: no display: DISPLAY and WAYLAND_DISPLAY are unset; run it "
               "on a desktop, or without --window to draw in the terminal\n"},
          Case{"--terminal",
               "duskhorizon: --terminal: standard output is not a terminal; run it in a terminal "
               "of at least 40 x 15\n"}}) {
        Ended ended = RunWith({c.option});
        EXPECT_EQ(ended.exitCode, 1) << c.option;
        EXPECT_EQ(ended.output, "\u25A0 VGA REQUIRED\n") << c.option;
        EXPECT_EQ(ended.errors, c.why);
    }
}

}  // namespace
