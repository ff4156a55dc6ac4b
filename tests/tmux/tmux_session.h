// The real program in a tmux pane, for the tests that run it as a user
// does: its exit code, the terminal's settings before and after, and what
// the pane shows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/terminal_colours.h"

std::string Shell(const std::string& command);
std::string ReadFile(const std::filesystem::path& path);

// How long a test waits for a state the program reaches in about a second:
// long enough for a machine under heavy load, reached only when it fails.
inline constexpr std::chrono::milliseconds Patience{30000};

// Checks `check` again and again until it succeeds or `limit` has passed;
// then the last failure, saying what was waited for.
testing::AssertionResult Eventually(const std::string& what,
                                    const std::function<testing::AssertionResult()>& check,
                                    std::chrono::milliseconds limit = Patience);

// The whole line written to `path` (with its end), once it is there; empty
// when nothing was written within `limit`.
std::string WaitForLine(const std::string& path, std::chrono::milliseconds limit = Patience);

// Process `pid` runs `program`: a noted process ID is the program itself,
// not a shell around it.
testing::AssertionResult RunsProgram(int pid, const std::string& program);

// The state letter of process `pid` in /proc (R, S, T...), or 0 when gone.
char ProcessState(int pid);

class TmuxSession {
  public:
    // Runs `command` in a pane of `columns` x `rows` with `environment`
    // (assignments such as "DISPLAY=:99"; COLORTERM unset unless set there),
    // recording `stty -g` and the
    // output's flags before and after and the exit code; the pane stays
    // open afterwards.
    // With `shellIgnoresHangUp`, the pane's shell ignores SIGHUP (as
    // `trap "" HUP` makes it) and so passes no hang-up on to the program:
    // it outlives a kill of the session to record the exit code, and ends
    // then instead of keeping the pane open.
    TmuxSession(const std::string& command, const std::string& environment, int columns, int rows,
                bool shellIgnoresHangUp = false);
    // An interactive shell instead, for typing commands into (job control).
    explicit TmuxSession(int columns, int rows);
    ~TmuxSession();

    std::string Tmux(const std::string& arguments);
    std::string Path(const std::string& name) const;
    std::string Format(const std::string& format);  // tmux display -p, without the line end
    // Until the format shows `value`.
    testing::AssertionResult WaitForFormat(const std::string& format, const std::string& value,
                                           std::chrono::milliseconds limit = Patience);
    std::string Capture();  // the pane with its colours
    // The exit code, or -1 when the program has not ended within `limit`.
    int WaitForExit(std::chrono::milliseconds limit = Patience);
    bool TerminalSettingsKept();  // stty -g after equals before
    // The output's file status flags after as before, so O_NONBLOCK off again.
    testing::AssertionResult OutputFlagsKept();

    // `command` as a shell command that first notes its process ID, which
    // stays the program's as the command execs it (for ProgramPid).
    std::string NotingPid(const std::string& command) const;
    // The lines of a shell script that runs `command` with `environment` and
    // records what the constructor's pane records (for TerminalSettingsKept,
    // OutputFlagsKept, WaitForExit and ProgramPid): for a script typed into
    // the interactive shell.
    std::string RecordingScript(const std::string& command, const std::string& environment) const;
    // The process ID of the program the pane started, or 0 when it has not
    // been noted within `limit`.
    int ProgramPid(std::chrono::milliseconds limit = Patience);

  private:
    void Prepare();
    void Start(int columns, int rows, const std::string& script);

    std::filesystem::path folder_;
    std::string socket_;
};

// One cell of the pane as tmux shows it.
struct ShownCell {
    char32_t glyph = U' ';
    int foreground = -1;  // 0 to 15, or 16 to 255 for the 256 colours; -1 the default
    int background = -1;
    int red = -1, green = -1, blue = -1;  // foreground as 24-bit colour, when set so
    int backRed = -1, backGreen = -1, backBlue = -1;
};
std::vector<std::vector<ShownCell>> ParseCapture(const std::string& capture);

// A 24-bit colour as HalvesOf numbers it: beyond the 256 colours.
constexpr int TrueColourNumber(int red, int green, int blue) {
    return 256 + (red << 16 | green << 8 | blue);
}

// The colour numbers a picture cell shows above and below: its glyph says
// which of its two colours each half is (a blank is all background, a full
// block all foreground); -1 where the cell shows the terminal's own colours
// or text.
void HalvesOf(const ShownCell& cell, int& top, int& bottom);
// Every cell of the first `columns` x `rows` shows two picture colours: a
// whole frame has been drawn at that size (the cells around the picture are
// black).
testing::AssertionResult AWholeFrame(const std::vector<std::vector<ShownCell>>& shown, int columns,
                                     int rows);

// What the console writes where it is a file: the farewell as plain text.
std::string PlainFarewell();

// The farewell screen's rows from `firstRow` (from 0) in the pane's rows 1
// to `rows`, in its colours as a terminal showing `colours` shows them
// (tmux's panes are 256-colour terminals) whose default colours are the
// console's starting light grey on black; each row cut at `columns`.
testing::AssertionResult ShowsFarewell(const std::vector<std::vector<ShownCell>>& shown,
                                       TerminalColours colours = TerminalColours::Standard256,
                                       int columns = 80, int rows = 16, int firstRow = 0);
