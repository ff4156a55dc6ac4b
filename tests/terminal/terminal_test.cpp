// The real program in a bare terminal (tmux, no display): the picture drawn
// in the terminal, a key, the farewell, and the terminal left as it was
// after a normal end, a SIGTERM and a suspension. Run by .ci/run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/run_coding.h"
#include "tmux/tmux_session.h"

namespace {

using namespace std::chrono_literals;

constexpr int Columns = 160;
constexpr int Rows = 60;  // the picture fills the pane: 2 x 3.33 pixels a half cell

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

// The colour numbers a cell shows above and below: its glyph says which of
// its two colours each half is (a blank is all background, a full block all
// foreground).
void HalvesOf(const ShownCell& cell, int& top, int& bottom) {
    bool upper = cell.glyph == U'\u2580';
    bool lower = cell.glyph == U'\u2584';
    bool full = cell.glyph == U'\u2588';
    top = upper || full ? cell.foreground : cell.background;
    bottom = lower || full ? cell.foreground : cell.background;
    if (!upper && !lower && !full && cell.glyph != U' ') {
        top = bottom = -1;
    }
}

// The picture as the pane shows it, every cell of every row: trailing blanks
// are kept, since they show the colour of their background.
std::vector<std::vector<ShownCell>> CapturePicture(TmuxSession& program) {
    return ParseCapture(program.Tmux("capture-pane -e -p -N -t run"));
}

// Cells whose pixels all belong to the red disc show red, top and bottom.
TEST(Terminal, DrawsThePictureInTheTerminalThenLeavesTheFarewell) {
    TmuxSession program(DUSKHORIZON_PROGRAM, "-u DISPLAY -u WAYLAND_DISPLAY", Columns, Rows);
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(program.Format("#{alternate_on}"), "1");
    EXPECT_EQ(program.Format("#{cursor_flag}"), "0");

    std::vector<uint8_t> picture(64000);
    DecodeRuns(PictureRuns, PictureRunCount, picture.data());
    std::vector<std::vector<ShownCell>> shown = CapturePicture(program);
    ASSERT_GE(shown.size(), static_cast<size_t>(Rows));
    int checked = 0, red = 0;
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            bool allDisc = true;
            for (int y = row * 200 / Rows; y <= ((row + 1) * 200 - 1) / Rows && allDisc; ++y) {
                for (int x = column * 2; x < column * 2 + 2; ++x) {
                    allDisc = allDisc && picture[y * 320 + x] >= 223;
                }
            }
            if (!allDisc || column >= static_cast<int>(shown[row].size())) {
                continue;
            }
            int top, bottom, r, g, b, br, bg, bb;
            HalvesOf(shown[row][column], top, bottom);
            ColourOf(top, r, g, b);
            ColourOf(bottom, br, bg, bb);
            ++checked;
            red += r > g + 40 && r > b + 40 && br > bg + 40 && br > bb + 40;
        }
    }
    EXPECT_GT(checked, 300);
    EXPECT_GE(red, checked * 95 / 100);

    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(6s), 0);
    EXPECT_EQ(program.Format("#{alternate_on}"), "0");
    EXPECT_TRUE(ShowsFarewell(ParseCapture(program.Capture())));
    EXPECT_EQ(program.Format("#{cursor_x},#{cursor_y},#{cursor_flag}"), "0,16,1");
    EXPECT_TRUE(program.TerminalSettingsKept());
}

TEST(Terminal, SigtermEndsAtOnceWithTheTerminalRestored) {
    TmuxSession program(DUSKHORIZON_PROGRAM, "-u DISPLAY -u WAYLAND_DISPLAY", 100, 40);
    std::this_thread::sleep_for(800ms);
    ASSERT_EQ(program.Format("#{alternate_on}"), "1");
    int pid = program.ProgramPid("duskhorizon");
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    EXPECT_EQ(program.WaitForExit(2s), 143);
    EXPECT_EQ(program.Format("#{alternate_on},#{cursor_flag}"), "0,1");
    EXPECT_TRUE(program.TerminalSettingsKept());
}

TEST(Terminal, CtrlCIsACtrlBreakShownOnTheNormalScreen) {
    TmuxSession program(DUSKHORIZON_PROGRAM, "-u DISPLAY -u WAYLAND_DISPLAY", 100, 40);
    std::this_thread::sleep_for(800ms);
    ASSERT_EQ(program.Format("#{alternate_on}"), "1");
    program.Tmux("send-keys -t run C-c");
    EXPECT_EQ(program.WaitForExit(2s), 255);
    EXPECT_EQ(program.Format("#{alternate_on},#{cursor_flag}"), "0,1");
    EXPECT_NE(program.Capture().find("^C"), std::string::npos);
    EXPECT_TRUE(program.TerminalSettingsKept());
}

// A smaller terminal: the picture is drawn again in its largest 4:3 area,
// black columns on both sides.
TEST(Terminal, AResizeRedrawsAtTheNewSize) {
    TmuxSession program(DUSKHORIZON_PROGRAM, "-u DISPLAY -u WAYLAND_DISPLAY", 160, 60);
    std::this_thread::sleep_for(600ms);
    program.Tmux("resize-window -t run -x 100 -y 30");
    std::this_thread::sleep_for(600ms);
    std::vector<std::vector<ShownCell>> shown = CapturePicture(program);
    ASSERT_GE(shown.size(), 30u);
    // 30 rows are 60 samples high, so 80 columns wide: columns 10 to 89.
    int red = 0;
    for (int row = 0; row < 30; ++row) {
        ASSERT_GE(shown[row].size(), 100u) << "row " << row;
        for (int column : {0, 9, 90, 99}) {
            int top, bottom, r, g, b, br, bg, bb;
            HalvesOf(shown[row][column], top, bottom);
            ColourOf(top, r, g, b);
            ColourOf(bottom, br, bg, bb);
            EXPECT_TRUE(r >= 0 && br >= 0 && r + g + b <= 3 * 8 && br + bg + bb <= 3 * 8)
                << "row " << row << ", column " << column;
        }
        for (int column = 10; column < 90; ++column) {
            int top, bottom, r, g, b;
            HalvesOf(shown[row][column], top, bottom);
            ColourOf(top, r, g, b);
            red += r > g + 40 && r > b + 40;
        }
    }
    EXPECT_GT(red, 200);
    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(6s), 0);
}

TEST(Terminal, CtrlZLeavesTheTerminalAsFoundAndFgTakesItBack) {
    TmuxSession shell(100, 40);
    std::this_thread::sleep_for(300ms);
    std::string settings = shell.Path("settings");
    shell.Tmux("send-keys -t run 'stty -g >" + settings + "-found' Enter");
    // In a script of its own, so that the exit code is the program's even
    // though the shell goes on while the program is stopped.
    std::ofstream(shell.Path("run.sh"))
        << DUSKHORIZON_PROGRAM << "; echo $? >" << shell.Path("exit") << "\n";
    shell.Tmux("send-keys -t run 'sh " + shell.Path("run.sh") + "' Enter");
    std::this_thread::sleep_for(800ms);
    ASSERT_EQ(shell.Format("#{alternate_on}"), "1");

    shell.Tmux("send-keys -t run C-z");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(shell.Format("#{alternate_on},#{cursor_flag}"), "0,1");
    shell.Tmux("send-keys -t run 'stty -g >" + settings + "-stopped' Enter");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ReadFile(settings + "-stopped"), ReadFile(settings + "-found"));
    EXPECT_FALSE(ReadFile(settings + "-found").empty());

    shell.Tmux("send-keys -t run fg Enter");
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(shell.Format("#{alternate_on},#{cursor_flag}"), "1,0");
    shell.Tmux("send-keys -t run a");
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(ReadFile(shell.Path("exit")), "0\n");
    EXPECT_EQ(shell.Format("#{alternate_on}"), "0");
}

}  // namespace
