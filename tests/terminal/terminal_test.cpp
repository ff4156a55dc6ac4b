// The real program in a bare terminal (tmux, no display): the picture drawn
// in the terminal, a key, the farewell, and the terminal left as it was
// after a normal end, a SIGTERM, a suspension and an exception thrown in the
// middle of the animation. Run by .ci/run.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/run_coding.h"
#include "tmux/tmux_session.h"

namespace {

constexpr int Columns = 160;
constexpr int Rows = 60;  // the picture fills the pane: 2 x 3.33 pixels a half cell
const std::string NoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY";

using Shown = std::vector<std::vector<ShownCell>>;

// An xterm 256-colour number as red, green, blue.
void ColourOf(int number, int& red, int& green, int& blue) {
    static const int cube[6] = {0, 95, 135, 175, 215, 255};
    if (number >= 232) {
        red = green = blue = 8 + 10 * (number - 232);
    } else if (number >= 16) {
        red = cube[(number - 16) / 36];
        green = cube[(number - 16) / 6 % 6];
        blue = cube[(number - 16) % 6];
    } else {
        red = green = blue = -1;
    }
}

bool Dark(int number) {
    int r, g, b;
    ColourOf(number, r, g, b);
    return r + g + b <= 3 * 8;
}

// A cell's two halves red together: in 256 colours a dark red may be
// dithered with a near black, one half each.
bool Red(int top, int bottom) {
    int r[2], g[2], b[2];
    ColourOf(top, r[0], g[0], b[0]);
    ColourOf(bottom, r[1], g[1], b[1]);
    int red = r[0] + r[1], green = g[0] + g[1], blue = b[0] + b[1];
    return red > green + 80 && red > blue + 80;
}

// The cells that show anything but black.
int LitCells(const Shown& shown) {
    int lit = 0;
    for (const std::vector<ShownCell>& row : shown) {
        for (const ShownCell& cell : row) {
            int top, bottom;
            HalvesOf(cell, top, bottom);
            lit += !Dark(top) || !Dark(bottom);
        }
    }
    return lit;
}

testing::AssertionResult WaitForAWholeFrame(TmuxSession& pane, int columns, int rows) {
    return Eventually("a whole frame in the pane",
                      [&] { return AWholeFrame(ParseCapture(pane.Capture()), columns, rows); });
}

// The animation runs: the pane shows one frame, then another.
testing::AssertionResult FramesDrawn(TmuxSession& pane) {
    std::string first = pane.Capture();
    return Eventually("the pane changing",
                      [&] { return testing::AssertionResult(pane.Capture() != first); });
}

// The picture in the `columns` x `rows` cells from column `left` of a pane
// `paneColumns` wide: the cells whose pixels all belong to the red disc show
// red, their two halves together; the columns beside it are black.
testing::AssertionResult ShowsThePicture(const Shown& shown, int left, int columns, int rows,
                                         int paneColumns) {
    static const std::vector<uint8_t> picture = [] {
        std::vector<uint8_t> pixels(64000);
        DecodeRuns(PictureRuns, PictureRunCount, pixels.data());
        return pixels;
    }();
    if (static_cast<int>(shown.size()) < rows) {
        return testing::AssertionFailure() << "only " << shown.size() << " rows";
    }
    int checked = 0, red = 0;
    for (int row = 0; row < rows; ++row) {
        if (static_cast<int>(shown[row].size()) < paneColumns) {
            return testing::AssertionFailure()
                   << "row " << row + 1 << " has " << shown[row].size() << " cells";
        }
        for (int column = 0; column < paneColumns; ++column) {
            int top, bottom;
            HalvesOf(shown[row][column], top, bottom);
            int inside = column - left;
            if (inside < 0 || inside >= columns) {
                if (!Dark(top) || !Dark(bottom)) {
                    return testing::AssertionFailure()
                           << "row " << row + 1 << ", column " << column + 1
                           << " beside the picture is not black";
                }
                continue;
            }
            bool allDisc = true;
            for (int y = row * 200 / rows; y <= ((row + 1) * 200 - 1) / rows && allDisc; ++y) {
                for (int x = inside * 320 / columns; x <= ((inside + 1) * 320 - 1) / columns; ++x) {
                    allDisc = allDisc && picture[y * 320 + x] >= 223;
                }
            }
            if (allDisc) {
                ++checked;
                red += Red(top, bottom);
            }
        }
    }
    if (checked < 100 || red < checked * 95 / 100) {
        return testing::AssertionFailure() << red << " of " << checked << " disc cells red";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult WaitForThePicture(TmuxSession& pane, int left, int columns, int rows,
                                           int paneColumns) {
    return Eventually("the picture in the pane", [&] {
        return ShowsThePicture(ParseCapture(pane.Capture()), left, columns, rows, paneColumns);
    });
}

// The terminal as the program found it: the normal screen with its cursor,
// the line discipline, the output blocking.
void ExpectTheTerminalAsFound(TmuxSession& pane) {
    EXPECT_TRUE(pane.WaitForFormat("#{alternate_on},#{cursor_flag}", "0,1"));
    EXPECT_TRUE(pane.TerminalSettingsKept());
    EXPECT_TRUE(pane.OutputFlagsKept());
}

TEST(Terminal, DrawsThePictureInTheTerminalThenLeavesTheFarewell) {
    TmuxSession program(DUSKHORIZON_PROGRAM, NoDisplay, Columns, Rows);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on},#{cursor_flag}", "1,0"));
    EXPECT_TRUE(WaitForThePicture(program, 0, Columns, Rows, Columns));
    EXPECT_TRUE(FramesDrawn(program));

    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(), 0);
    ExpectTheTerminalAsFound(program);
    EXPECT_TRUE(
        Eventually("the farewell", [&] { return ShowsFarewell(ParseCapture(program.Capture())); }));
    EXPECT_EQ(program.Format("#{cursor_x},#{cursor_y}"), "0,16");
}

// The farewell in a terminal of any size the picture can be drawn in: the
// left part of each row where it is narrower, and the shell's prompt on the
// row right below the last row of it the terminal shows, the terminal
// scrolled up a row where it has none below.
struct PaneSize {
    int columns, rows;
    int firstShown;  // the farewell's first row left on the screen, from 0
    int shownRows;   // its rows on the screen above the prompt
};

void PrintTo(const PaneSize& size, std::ostream* out) {
    *out << size.columns << " x " << size.rows;
}

class TerminalOfASize : public testing::TestWithParam<PaneSize> {};

TEST_P(TerminalOfASize, LeavesThePromptRightBelowTheFarewell) {
    const PaneSize& size = GetParam();
    TmuxSession shell(size.columns, size.rows);
    ASSERT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2,0"));  // after the prompt
    shell.Tmux(std::string("send-keys -t run '") + DUSKHORIZON_PROGRAM + "' Enter");
    ASSERT_TRUE(shell.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForAWholeFrame(shell, size.columns, size.rows));
    shell.Tmux("send-keys -t run a");
    ASSERT_TRUE(shell.WaitForFormat("#{alternate_on}", "0"));
    std::string prompt = std::to_string(size.shownRows);
    EXPECT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2," + prompt));
    std::vector<std::vector<ShownCell>> shown = ParseCapture(shell.Capture());
    EXPECT_TRUE(ShowsFarewell(shown, TerminalColours::Standard256, std::min(size.columns, 80),
                              size.shownRows, size.firstShown));
    ASSERT_GT(static_cast<int>(shown.size()), size.shownRows);
    const std::vector<ShownCell>& promptRow = shown[size.shownRows];
    EXPECT_TRUE(promptRow.size() >= 2 && promptRow[0].glyph == U'$' && promptRow[1].glyph == U' ')
        << shell.Capture();
}

const PaneSize PaneSizes[] = {
    // The smallest: the farewell's last rows, a blank and the credit, cut off.
    {.columns = 40, .rows = 15, .firstShown = 0, .shownRows = 14},
    // No row below the art.
    {.columns = 60, .rows = 16, .firstShown = 1, .shownRows = 15},
    {.columns = 100, .rows = 30, .firstShown = 0, .shownRows = 16},
};

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalOfASize, testing::ValuesIn(PaneSizes),
                         [](const testing::TestParamInfo<PaneSize>& info) {
                             return std::to_string(info.param.columns) + "x" +
                                    std::to_string(info.param.rows);
                         });

// The farewell's colours are a VGA's where the terminal can show them, and
// the terminal's own 16 where that is all it has.
struct ColourDepth {
    const char* name;
    const char* environment;
    TerminalColours colours;
};

void PrintTo(const ColourDepth& depth, std::ostream* out) {
    *out << depth.name;
}

class TerminalOfAColourDepth : public testing::TestWithParam<ColourDepth> {};

// A picture drawn in the terminal's 16 colours and no others: its cells
// lit, every colour one of the 16 by number.
testing::AssertionResult InSixteenColours(const Shown& shown) {
    int lit = 0;
    for (size_t row = 0; row < shown.size(); ++row) {
        for (size_t column = 0; column < shown[row].size(); ++column) {
            const ShownCell& cell = shown[row][column];
            if (cell.red >= 0 || cell.backRed >= 0 || cell.foreground >= 16 ||
                cell.background >= 16) {
                return testing::AssertionFailure() << "row " << row + 1 << ", column " << column + 1
                                                   << " outside the 16 colours";
            }
            lit += cell.foreground > 0 || cell.background > 0;
        }
    }
    if (lit < 1000) {
        return testing::AssertionFailure() << "only " << lit << " cells lit";
    }
    return testing::AssertionSuccess();
}

TEST_P(TerminalOfAColourDepth, ShowsTheFarewellInItsColours) {
    const ColourDepth& depth = GetParam();
    TmuxSession program(DUSKHORIZON_PROGRAM, NoDisplay + " " + depth.environment, 100, 30);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on}", "1"));
    if (depth.colours == TerminalColours::Sixteen) {
        EXPECT_TRUE(Eventually("the picture in the 16 colours",
                               [&] { return InSixteenColours(ParseCapture(program.Capture())); }));
    }
    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(Eventually("the farewell", [&] {
        return ShowsFarewell(ParseCapture(program.Capture()), depth.colours);
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalOfAColourDepth,
    testing::Values(ColourDepth{"TrueColour", "COLORTERM=truecolor", TerminalColours::TrueColour},
                    ColourDepth{"Standard256", "TERM=xterm-256color", TerminalColours::Standard256},
                    ColourDepth{"Sixteen", "TERM=screen", TerminalColours::Sixteen}),
    [](const testing::TestParamInfo<ColourDepth>& info) { return std::string(info.param.name); });

// DUSKHORIZON_PICTURE draws the picture the user asks for, whatever the
// terminal's TERM and COLORTERM tell: its cells in 24-bit colours, or in
// none but the 256 standard ones.
struct AskedPicture {
    const char* name;
    std::string environment;
    bool trueColour;
};

void PrintTo(const AskedPicture& asked, std::ostream* out) {
    *out << asked.name;
}

class PictureAskedFor : public testing::TestWithParam<AskedPicture> {};

TEST_P(PictureAskedFor, DrawsItWhateverTheTerminalTells) {
    const AskedPicture& asked = GetParam();
    TmuxSession program(DUSKHORIZON_PROGRAM, NoDisplay + " " + asked.environment, 100, 30);
    // The screen is painted black before the first frame: wait for the
    // picture itself.
    Shown shown;
    ASSERT_TRUE(Eventually("the picture drawn", [&] {
        shown = ParseCapture(program.Capture());
        testing::AssertionResult whole = AWholeFrame(shown, 100, 30);
        return whole && LitCells(shown) > 1000 ? whole : testing::AssertionFailure() << "dark";
    }));
    int inTrueColour = 0;
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 100; ++column) {
            int top = -1, bottom = -1;
            HalvesOf(shown[row][column], top, bottom);
            inTrueColour += (top >= 256) + (bottom >= 256);
        }
    }
    // In 24-bit colour a colour that is one of the 256 exactly goes as its
    // shorter code, so how many halves show a 24-bit one depends on the
    // frame; in the 256 there is not one.
    if (asked.trueColour) {
        EXPECT_GT(inTrueColour, 200);
    } else {
        EXPECT_EQ(inTrueColour, 0);
    }
    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, PictureAskedFor,
    testing::Values(AskedPicture{"Standard256ThoughTrueColourIsTold",
                                 "COLORTERM=truecolor DUSKHORIZON_PICTURE=256", false},
                    AskedPicture{"TrueColourThoughNoneIsTold",
                                 "TERM=xterm-256color DUSKHORIZON_PICTURE=24bit", true},
                    AskedPicture{"HalfBlocksInTheColoursTold",
                                 "COLORTERM=truecolor DUSKHORIZON_PICTURE=halfblocks", true}),
    [](const testing::TestParamInfo<AskedPicture>& info) { return std::string(info.param.name); });

// A word DUSKHORIZON_PICTURE does not take is said in one line before the
// picture goes up, and the terminal's own picture drawn.
TEST(Terminal, APictureAskedForByAnUnknownWordIsSaidAndTheTerminalsOwnDrawn) {
    std::string errors = (std::filesystem::temp_directory_path() /
                          ("duskhorizon-picture-" + std::to_string(getpid()) + ".txt"))
                             .string();
    TmuxSession program(std::string(DUSKHORIZON_PROGRAM) + " 2>" + errors,
                        NoDisplay + " DUSKHORIZON_PICTURE=ascii", 100, 30);
    ASSERT_TRUE(WaitForAWholeFrame(program, 100, 30));
    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(), 0);
    std::ifstream file(errors);
    std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said,
              "duskhorizon: DUSKHORIZON_PICTURE=ascii is none of halfblocks, 16, 256, 24bit, "
              "sixel or kitty; drawing what the terminal tells of\n");
    std::filesystem::remove(errors);
}

TEST(Terminal, SigtermEndsAtOnceWithTheTerminalRestored) {
    TmuxSession program(DUSKHORIZON_PROGRAM, NoDisplay, 100, 40);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForAWholeFrame(program, 100, 40));
    int pid = program.ProgramPid();
    ASSERT_TRUE(RunsProgram(pid, DUSKHORIZON_PROGRAM));
    kill(pid, SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 143);
    ExpectTheTerminalAsFound(program);
}

// The terminal given the wrong way round: nothing is drawn, and the
// refusal says why.
struct WrongWayRound {
    const char* redirection;
    const char* said;
};

TEST(Terminal, AStreamOpenTheWrongWayIsRefusedSayingWhy) {
    for (const WrongWayRound& c : {
             WrongWayRound{"0>/dev/tty", "standard input is a terminal open for writing only"},
             WrongWayRound{"1</dev/tty", "standard output is a terminal open for reading only"},
         }) {
        SCOPED_TRACE(c.redirection);
        TmuxSession program(std::string(DUSKHORIZON_PROGRAM) + " " + c.redirection, NoDisplay, 100,
                            40);
        EXPECT_EQ(program.WaitForExit(), 1);
        std::string shown = program.Tmux("capture-pane -p -J -t run");
        EXPECT_NE(shown.find(std::string("duskhorizon: no display: DISPLAY and WAYLAND_DISPLAY "
                                         "are unset and ") +
                             c.said),
                  std::string::npos)
            << shown;
        ExpectTheTerminalAsFound(program);
    }
}

TEST(Terminal, CtrlCIsACtrlBreakShownOnTheNormalScreen) {
    TmuxSession program(DUSKHORIZON_PROGRAM, NoDisplay, 100, 40);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForAWholeFrame(program, 100, 40));
    program.Tmux("send-keys -t run C-c");
    EXPECT_EQ(program.WaitForExit(), 255);
    ExpectTheTerminalAsFound(program);
    EXPECT_TRUE(Eventually("^C on the normal screen", [&] {
        return testing::AssertionResult(program.Capture().find("^C") != std::string::npos);
    }));
}

// Ctrl+S is a key like any other, as on the machine the program re-creates:
// it must not stop the terminal's output, or the run would wait at its end
// for a Ctrl+Q.
TEST(Terminal, CtrlSIsAKeyNotAStopOfTheOutput) {
    TmuxSession program(DUSKHORIZON_PROGRAM, NoDisplay, 100, 40);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForAWholeFrame(program, 100, 40));
    program.Tmux("send-keys -t run C-s");
    EXPECT_EQ(program.WaitForExit(), 0);
    ExpectTheTerminalAsFound(program);
    EXPECT_TRUE(
        Eventually("the farewell", [&] { return ShowsFarewell(ParseCapture(program.Capture())); }));
}

// Every capture of the pane the same for a fifth of a second, about
// fourteen refreshes, where the animation changes each refresh.
testing::AssertionResult StandsStill(TmuxSession& pane) {
    return Eventually("the pane standing still", [&] {
        std::string first = pane.Capture();
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < until) {
            if (pane.Capture() != first) {
                return testing::AssertionFailure() << "the pane changed";
            }
        }
        return testing::AssertionSuccess();
    });
}

// The Pause key as kitty sends it (CSI 57362 u), typed into the pane: the
// picture stands still until the next key, which is swallowed; thirty
// frames of the picture come after it, more than a fade would show.
TEST(Terminal, PauseAsKittySendsItHoldsThePictureUntilTheNextKey) {
    TmuxSession program(DUSKHORIZON_PROGRAM, NoDisplay, Columns, Rows);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForThePicture(program, 0, Columns, Rows, Columns));
    ASSERT_TRUE(FramesDrawn(program));
    program.Tmux("send-keys -t run -H 1b 5b 35 37 33 36 32 75");
    EXPECT_TRUE(StandsStill(program));
    program.Tmux("send-keys -t run a");
    std::string last = program.Capture();
    int changes = 0;
    EXPECT_TRUE(Eventually("thirty frames of the picture", [&] {
        std::string now = program.Capture();
        if (now != last && ShowsThePicture(ParseCapture(now), 0, Columns, Rows, Columns)) {
            ++changes;
        }
        last = now;
        return testing::AssertionResult(changes >= 30);
    }));
    program.Tmux("send-keys -t run b");
    EXPECT_EQ(program.WaitForExit(), 0);
    ExpectTheTerminalAsFound(program);
}

// A smaller terminal: the picture is drawn again in its largest 4:3 area,
// black columns on both sides.
TEST(Terminal, AResizeRedrawsAtTheNewSize) {
    TmuxSession program(DUSKHORIZON_PROGRAM, NoDisplay, 160, 60);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForAWholeFrame(program, 160, 60));
    program.Tmux("resize-window -t run -x 100 -y 30");
    // 30 rows are 60 samples high, so 80 columns wide: columns 11 to 90.
    EXPECT_TRUE(WaitForThePicture(program, 10, 80, 30, 100));
    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(Terminal, CtrlZLeavesTheTerminalAsFoundAndFgTakesItBack) {
    TmuxSession shell(100, 40);
    ASSERT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2,0"));  // after the prompt
    std::string settings = shell.Path("settings");
    shell.Tmux("send-keys -t run 'stty -g >" + settings + "-found' Enter");
    std::string found = WaitForLine(settings + "-found");
    ASSERT_FALSE(found.empty());
    // In a script of its own, so that the exit code is the program's even
    // though the shell goes on while the program is stopped.
    std::ofstream(shell.Path("run.sh"))
        << shell.NotingPid(DUSKHORIZON_PROGRAM) << "; echo $? >" << shell.Path("exit") << "\n";
    shell.Tmux("send-keys -t run 'sh " + shell.Path("run.sh") + "' Enter");
    ASSERT_TRUE(shell.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForAWholeFrame(shell, 100, 40));
    int pid = shell.ProgramPid();
    ASSERT_TRUE(RunsProgram(pid, DUSKHORIZON_PROGRAM));

    shell.Tmux("send-keys -t run C-z");
    EXPECT_TRUE(Eventually("the program stopped",
                           [&] { return testing::AssertionResult(ProcessState(pid) == 'T'); }));
    EXPECT_TRUE(shell.WaitForFormat("#{alternate_on},#{cursor_flag}", "0,1"));
    shell.Tmux("send-keys -t run 'stty -g >" + settings + "-stopped' Enter");
    EXPECT_EQ(WaitForLine(settings + "-stopped"), found);

    shell.Tmux("send-keys -t run fg Enter");
    EXPECT_TRUE(Eventually("the program running again", [&] {
        char state = ProcessState(pid);
        return testing::AssertionResult(state != 'T' && state != 0) << "state " << state;
    }));
    EXPECT_TRUE(shell.WaitForFormat("#{alternate_on},#{cursor_flag}", "1,0"));
    EXPECT_TRUE(WaitForAWholeFrame(shell, 100, 40));
    shell.Tmux("send-keys -t run a");
    EXPECT_EQ(WaitForLine(shell.Path("exit")), "0\n");
    EXPECT_TRUE(shell.WaitForFormat("#{alternate_on}", "0"));
}

// Over a slow link (a relay that queues what the pty gives at once and
// passes it on at 300 KB/s, less than the frames take), the terminal's
// answers keep the queue short: no more than two frames unanswered, and the
// last one's end in the bytes that leave the picture. The key typed among
// the answers is still a key, and nothing the terminal sends after the run
// (an answer still on its way) is left for the shell.
TEST(Terminal, OverASlowLinkNoMoreThanTwoFramesQueueUnanswered) {
    char folder[] = "/tmp/duskhorizon-slow-link-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string report = std::string(folder) + "/report";
    TmuxSession program(
        std::string(DUSKHORIZON_SLOW_LINK) + " 300000 " + report + " " + DUSKHORIZON_PROGRAM,
        NoDisplay, Columns, Rows);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForThePicture(program, 0, Columns, Rows, Columns));
    EXPECT_TRUE(FramesDrawn(program));
    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(
        Eventually("the farewell", [&] { return ShowsFarewell(ParseCapture(program.Capture())); }));
    std::ifstream in(report);
    std::map<std::string, double> told;
    std::string name;
    double value = -1;
    while (in >> name >> value) {
        told[name] = value;
    }
    ASSERT_TRUE(told.contains("most-frames-queued"));
    EXPECT_GE(told["most-frames-queued"], 1);
    EXPECT_LE(told["most-frames-queued"], 3) << "frames queued at once on the link";
    ASSERT_TRUE(told.contains("shell-read"));
    EXPECT_EQ(told["shell-read"], 0) << "bytes the shell read after the run";
    std::filesystem::remove_all(folder);
}

// The lines on the screen when the program starts are still in the
// terminal's history after the farewell, also where a clear discards what
// the screen showed (tmux with scroll-on-clear off, as xterm does).
TEST(Terminal, TheLinesShownBeforeTheRunStayInTheHistory) {
    TmuxSession shell(100, 30);
    ASSERT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2,0"));  // after the prompt
    shell.Tmux("set-option -w -t run scroll-on-clear off");
    shell.Tmux("send-keys -t run 'seq -f \"before %g\" 40' Enter");
    ASSERT_TRUE(shell.WaitForFormat("#{cursor_y}", "29"));
    shell.Tmux(std::string("send-keys -t run '") + DUSKHORIZON_PROGRAM + "' Enter");
    ASSERT_TRUE(shell.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForAWholeFrame(shell, 100, 30));
    shell.Tmux("send-keys -t run a");
    ASSERT_TRUE(shell.WaitForFormat("#{alternate_on}", "0"));
    ASSERT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2,16"));
    std::string history = shell.Tmux("capture-pane -p -t run -S - -E -");
    std::string lost;
    for (int line = 1; line <= 40; ++line) {
        if (history.find("\nbefore " + std::to_string(line) + "\n") == std::string::npos) {
            lost += " " + std::to_string(line);
        }
    }
    EXPECT_EQ(lost, "") << "lines lost; the history:\n" << history;
}

// What is typed while the picture closes (the fade, the wipe) is dropped at
// the end, as the window drops it: the shell runs none of it.
TEST(Terminal, KeysTypedWhileThePictureClosesNeverReachTheShell) {
    TmuxSession shell(100, 30);
    ASSERT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2,0"));  // after the prompt
    std::ofstream(shell.Path("run.sh")) << shell.NotingPid(DUSKHORIZON_PROGRAM) << "\n";
    shell.Tmux("send-keys -t run 'sh " + shell.Path("run.sh") + "' Enter");
    ASSERT_TRUE(shell.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(WaitForAWholeFrame(shell, 100, 30));
    int pid = shell.ProgramPid();
    ASSERT_TRUE(RunsProgram(pid, DUSKHORIZON_PROGRAM));
    // After the key, once the clouds have faded to black: the hold and the
    // wipe, where the program takes no keys.
    int lit = 0;
    ASSERT_TRUE(Eventually("the clouds drawn", [&] {
        lit = LitCells(ParseCapture(shell.Capture()));
        return testing::AssertionResult(lit > 30 * 100 / 4) << lit << " cells lit";
    }));
    shell.Tmux("send-keys -t run a");
    ASSERT_TRUE(Eventually("the clouds faded", [&] {
        int now = LitCells(ParseCapture(shell.Capture()));
        return testing::AssertionResult(now < lit / 2) << now << " of " << lit << " cells lit";
    }));
    shell.Tmux("send-keys -t run 'echo typed-$((6*7))' Enter");
    // The keys were in the terminal while the program still ran.
    ASSERT_NE(ProcessState(pid), 0) << "the program ended before the keys were typed";
    ASSERT_TRUE(shell.WaitForFormat("#{alternate_on}", "0"));
    EXPECT_TRUE(Eventually("the program ended",
                           [&] { return testing::AssertionResult(ProcessState(pid) == 0); }));
    shell.Tmux("send-keys -t run 'echo after-$((1+1))' Enter");
    EXPECT_TRUE(Eventually("the shell's own command run", [&] {
        return testing::AssertionResult(shell.Capture().find("after-2") != std::string::npos);
    }));
    EXPECT_EQ(shell.Capture().find("typed-42"), std::string::npos) << shell.Capture();
}

// What ends the process in the middle of the animation, past RunProgram:
// an exception nothing catches (through std::terminate), or a library's
// exit(). Either way the terminal is as the program found it, and the last
// words are on the normal screen.
struct Failure {
    const char* name;
    const char* argument;
    int exitCode;
    const char* said;
};

TEST(Terminal, AFailureInTheAnimationLeavesTheTerminalAsFound) {
    const Failure failures[] = {
        {.name = "exception", .argument = "", .exitCode = 128 + SIGABRT, .said = "injected"},
        {.name = "exit()",
         .argument = " --exit",
         .exitCode = 7,
         .said = "a library it uses ended the program (exit 7)"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        TmuxSession program(std::string(DUSKHORIZON_THROWING_PROGRAM) + failure.argument, NoDisplay,
                            100, 40);
        ASSERT_TRUE(program.WaitForFormat("#{alternate_on},#{cursor_flag}", "1,0"));
        ASSERT_TRUE(WaitForAWholeFrame(program, 100, 40));
        EXPECT_TRUE(FramesDrawn(program));
        program.Tmux("send-keys -t run a");  // it fails once a key is waiting
        EXPECT_EQ(program.WaitForExit(), failure.exitCode);
        ExpectTheTerminalAsFound(program);
        EXPECT_TRUE(Eventually("the last words on the normal screen", [&] {
            return testing::AssertionResult(program.Capture().find(failure.said) !=
                                            std::string::npos);
        }));
    }
}

// Stuck inside a library for good (a lock never let go of): the handlers
// still end it, through the watchdog, with the signal's code and the
// terminal as found. The watchdog waits as long as an ordered ending may
// take, so the endings are tried side by side.
struct StuckEnding {
    const char* name;
    const char* keys;  // typed in the terminal, or none
    int signal;        // sent, or 0
    int exitCode;
};

void EndTheStuckProgram(const StuckEnding& ending) {
    SCOPED_TRACE(ending.name);
    char folder[] = "/tmp/duskhorizon-stuck-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::filesystem::path stuck = std::filesystem::path(folder) / "stuck";
    TmuxSession program(std::string(DUSKHORIZON_THROWING_PROGRAM) + " --stuck " + stuck.string(),
                        NoDisplay, 100, 40);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on},#{cursor_flag}", "1,0"));
    ASSERT_TRUE(WaitForAWholeFrame(program, 100, 40));
    int pid = program.ProgramPid();
    ASSERT_TRUE(RunsProgram(pid, DUSKHORIZON_THROWING_PROGRAM));
    program.Tmux("send-keys -t run a");  // it sticks once a key is waiting
    ASSERT_TRUE(Eventually("the program stuck", [&] {
        return testing::AssertionResult(std::filesystem::exists(stuck));
    }));
    if (ending.signal) {
        kill(pid, ending.signal);
    } else {
        program.Tmux(std::string("send-keys -t run ") + ending.keys);
    }
    EXPECT_EQ(program.WaitForExit(), ending.exitCode);
    ExpectTheTerminalAsFound(program);
    std::filesystem::remove_all(folder);
}

TEST(Terminal, AnEndingSignalEndsTheProgramStuckInALibrary) {
    const StuckEnding endings[] = {
        {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
        {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
        {"Ctrl+C", "C-c", 0, 255},
    };
    std::vector<std::thread> tried;
    for (const StuckEnding& ending : endings) {
        tried.emplace_back([&ending] { EndTheStuckProgram(ending); });
    }
    for (std::thread& each : tried) {
        each.join();
    }
}

}  // namespace
