// The real program in a real window: Xvfb with no window manager, the
// program started inside tmux as its terminal (or with no terminal at all),
// keys and a window close sent as a desktop sends them. Run by .ci/run
// (needs Xvfb, tmux and xdotool). DUSKHORIZON_PROGRAM in the environment
// names another program to run, such as an installed package's
// (tools/dev.sh package).
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "artwork/artwork.h"
#include "desktop/x_server.h"
#include "platform/core/console_text.h"
#include "platform/shared/text_encoding.h"
#include "tmux/tmux_session.h"

namespace {

// An X server of our own for the whole suite.
class Desktop : public testing::Environment {
  public:
    void SetUp() override {
        server = std::make_unique<XServer>();
        std::string why;
        ASSERT_TRUE(server->Start("1280x1024x24", why)) << why;
        display = server->Connection();
        name = server->Name();
    }
    void TearDown() override {
        display = nullptr;
        server.reset();
    }
    static inline Display* display = nullptr;
    static inline std::string name;

  private:
    std::unique_ptr<XServer> server;
};

// The program this build made, unless the environment names another.
std::string Program() {
    const char* named = std::getenv("DUSKHORIZON_PROGRAM");
    return named && *named ? named : DUSKHORIZON_PROGRAM;
}

Window ProgramWindow() {
    return FindWindow(Desktop::display, DefaultRootWindow(Desktop::display), "Dusk Horizon");
}

// The window's size, or 0 x 0 when it has gone.
XWindowAttributes Attributes(Window window) {
    return AttributesOf(Desktop::display, window);
}

// The program's window, once it is on the screen.
testing::AssertionResult WaitForWindow(Window& window) {
    return WaitForWindow(Desktop::display, "Dusk Horizon", window);
}

testing::AssertionResult WaitForNoWindow() {
    return Eventually("the program's window gone",
                      [] { return testing::AssertionResult(ProgramWindow() == 0); });
}

TmuxSession StartInTmux() {
    return TmuxSession(Program(), "DISPLAY=" + Desktop::name, 100, 30);
}

// The picture in an area `width` x `height` from column `left` and row
// `top` of the window, black beside it, above and below.
testing::AssertionResult ShowsThePicture(Window window, int left, int width, int height,
                                         int top = 0) {
    WindowImage image = TakeImage(Desktop::display, window);
    if (!image || image->width < 2 * left + width || image->height < 2 * top + height) {
        return testing::AssertionFailure()
               << "the window is not " << 2 * left + width << " x " << 2 * top + height;
    }
    testing::AssertionResult shown = ShowsThePicture(image.get(), {left, top, width, height});
    if (!shown) {
        return shown;
    }
    auto pixel = [&image](int x, int y) {
        return static_cast<uint32_t>(XGetPixel(image.get(), x, y)) & 0xFFFFFF;
    };
    for (int y = 0; y < height && left > 0; y += 10) {
        if (pixel(left / 2, y) != 0 || pixel(image->width - 1 - left / 2, y) != 0) {
            return testing::AssertionFailure() << "not black beside the picture";
        }
    }
    for (int x = 0; x < width && top > 0; x += 10) {
        if (pixel(x, top / 2) != 0 || pixel(x, image->height - 1 - top / 2) != 0) {
            return testing::AssertionFailure() << "not black above and below the picture";
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult WaitForThePicture(Window window) {
    return Eventually("the picture filling the window", [window] {
        XWindowAttributes attributes = Attributes(window);
        return ShowsThePicture(window, 0, attributes.width, attributes.height);
    });
}

testing::AssertionResult FramesDrawn(Window window) {
    return FramesDrawn(Desktop::display, window);
}

testing::AssertionResult StandsStill(Window window) {
    return StandsStill(Desktop::display, window);
}

testing::AssertionResult AnimationGoesOn(Window window) {
    return AnimationGoesOn(Desktop::display, window,
                           [window] { return WaitForThePicture(window); });
}

// --- Text mode in the window ---------------------------------------------

testing::AssertionResult ShowsTheFarewell(Window window) {
    return ShowsTheFarewell(Desktop::display, window);
}

// The farewell, blinking cursor and all, while the program still runs.
void ExpectTheFarewellKept(Window window) {
    EXPECT_TRUE(Eventually("the farewell in the window", [&] { return ShowsTheFarewell(window); }));
    for (bool shown : {true, false, true}) {
        EXPECT_TRUE(Eventually(shown ? "the cursor shown" : "the cursor hidden",
                               [&] { return CursorShows(Desktop::display, window, shown); }));
    }
}

void PressKey(Window window, const std::string& key) {
    Shell("DISPLAY=" + Desktop::name + " xdotool key --window " + std::to_string(window) + " " +
          key + " 2>/dev/null");
}

// The real program as a desktop's menu starts it: no terminal at all, in a
// session of its own, its standard streams /dev/null unless `output` and
// `errors` name files for them.
class DetachedProgram {
  public:
    explicit DetachedProgram(const std::string& display = Desktop::name,
                             const std::string& output = "/dev/null",
                             const std::string& errors = "/dev/null") {
        std::string program = Program();
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
            dup2(open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
            dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            setenv("DISPLAY", display.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~DetachedProgram() {
        if (pid_ > 0 && code_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    DetachedProgram(const DetachedProgram&) = delete;
    DetachedProgram& operator=(const DetachedProgram&) = delete;

    bool Running() {
        Reap();
        return code_ < 0;
    }
    // The exit code (128 + n for signal n), or -1 when it runs on past `limit`.
    int WaitForExit(std::chrono::milliseconds limit = Patience) {
        Eventually(
            "the program's end", [&] { return testing::AssertionResult(!Running()); }, limit);
        return code_;
    }

  private:
    void Reap() {
        int status;
        if (code_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }

    pid_t pid_ = -1;
    int code_ = -1;
};

TEST(Desktop, WithItsOutputInAFileTheFarewellStaysInTheWindowUntilAKey) {
    std::string file = (std::filesystem::temp_directory_path() /
                        ("duskhorizon-farewell-" + std::to_string(getpid()) + ".txt"))
                           .string();
    TmuxSession program(std::string(DUSKHORIZON_PROGRAM) + " >" + file, "DISPLAY=" + Desktop::name,
                        100, 30);
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    PressKey(window, "a");

    ExpectTheFarewellKept(window);
    EXPECT_EQ(ReadFile(file), PlainFarewell());
    EXPECT_TRUE(RunsProgram(program.ProgramPid(), DUSKHORIZON_PROGRAM));

    PressKey(window, "b");
    EXPECT_EQ(program.WaitForExit(), 0) << program.Capture();
    EXPECT_TRUE(WaitForNoWindow());
    EXPECT_TRUE(program.TerminalSettingsKept());
    EXPECT_EQ(ReadFile(file), PlainFarewell());
    std::filesystem::remove(file);
}

TEST(Desktop, WithNoTerminalAtAllTheFarewellStaysUntilTheWindowIsClosed) {
    DetachedProgram program;
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    PressKey(window, "a");

    EXPECT_TRUE(Eventually("the farewell in the window", [&] { return ShowsTheFarewell(window); }));
    PressKey(window, "shift");  // no key on its own
    ExpectTheFarewellKept(window);
    EXPECT_TRUE(program.Running());

    SendClose(Desktop::display, window);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(WaitForNoWindow());
}

// The X server ended under the farewell kept in the window, the program
// started with no terminal (its input /dev/null, its output a file): the
// run ends at once with 129 and its line, as during the title. 20 trials, a
// few at a time, each on an X server of its own, ended by a shutdown or a
// crash in turn.
constexpr int FarewellLossTrials = 20;
constexpr int FarewellLossWorkers = 4;
// Far beyond the moment a run takes to end: a run left going fails.
constexpr auto LostDisplayPatience = std::chrono::seconds(10);

testing::AssertionResult LoseTheDisplayUnderTheFarewell(int trial) {
    XServer server;
    std::string why;
    if (!server.Start("800x600x24", why)) {
        return testing::AssertionFailure() << why;
    }
    char folder[] = "/tmp/duskhorizon-farewell-lost-XXXXXX";
    if (!mkdtemp(folder)) {
        return testing::AssertionFailure() << "no scratch folder";
    }
    std::string errors = std::string(folder) + "/errors";
    DetachedProgram program(server.Name(), std::string(folder) + "/output", errors);
    Display* display = server.Connection();
    Window window = 0;
    testing::AssertionResult reached = Eventually("the farewell in the window", [&] {
        if (!window) {
            window = FindWindow(display, DefaultRootWindow(display), "Dusk Horizon");
            WindowImage image = window ? TakeImage(display, window) : WindowImage();
            if (!image || !ShowsThePicture(image.get(), {0, 0, image->width, image->height})) {
                window = 0;
                return testing::AssertionFailure() << "no picture";
            }
            Shell("DISPLAY=" + server.Name() + " xdotool key --window " + std::to_string(window) +
                  " a");
        }
        return ShowsTheFarewell(display, window);
    });
    std::string name = server.Name();
    if (reached) {
        server.End(trial % 2 ? SIGKILL : SIGTERM);
    }
    int code = reached ? program.WaitForExit(LostDisplayPatience) : -1;
    std::string said = ReadFile(errors);
    std::filesystem::remove_all(folder);
    if (!reached) {
        return testing::AssertionFailure() << "trial " << trial << ": " << reached.message();
    }
    if (code != 129 ||
        said != "duskhorizon: the connection to the display " + name + " was lost\n") {
        return testing::AssertionFailure()
               << "trial " << trial << " (" << (trial % 2 ? "SIGKILL" : "SIGTERM") << "): exit "
               << code << ", said \"" << said << "\"";
    }
    return testing::AssertionSuccess();
}

TEST(Desktop, TheXServerLostUnderTheFarewellEndsTheRunWith129EveryTime) {
    std::atomic<int> next{0};
    std::mutex noted;
    std::vector<std::string> failures;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < FarewellLossWorkers; ++worker) {
        workers.emplace_back([&] {
            for (int trial; (trial = next++) < FarewellLossTrials;) {
                testing::AssertionResult ended = LoseTheDisplayUnderTheFarewell(trial);
                if (!ended) {
                    std::lock_guard<std::mutex> lock(noted);
                    failures.push_back(ended.message());
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const std::string& failure : failures) {
        ADD_FAILURE() << failure;
    }
    EXPECT_EQ(failures.size(), 0u) << "of " << FarewellLossTrials << " trials";
}

TEST(Desktop, ShowsTheTitleAtFourByThreeAtAnySizeThenLeavesTheFarewellInTheTerminal) {
    TmuxSession program = StartInTmux();
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    EXPECT_TRUE(FramesDrawn(window));

    XWindowAttributes attributes = Attributes(window);
    EXPECT_EQ(attributes.width * 3, attributes.height * 4);
    EXPECT_TRUE(ShowsThePicture(window, 0, attributes.width, attributes.height));

    // Wider than 4:3: the picture stays 4:3 in the middle, black on both sides.
    Shell("DISPLAY=" + Desktop::name + " xdotool windowsize " + std::to_string(window) +
          " 1000 500");
    EXPECT_TRUE(Eventually("the picture at 4:3 in the middle of 1000 x 500",
                           [window] { return ShowsThePicture(window, 167, 666, 500); }));

    Shell("DISPLAY=" + Desktop::name + " xdotool key --window " + std::to_string(window) + " a");
    EXPECT_EQ(program.WaitForExit(), 0);

    EXPECT_TRUE(ShowsFarewell(ParseCapture(program.Capture())));
    EXPECT_EQ(program.Format("#{cursor_x},#{cursor_y}"), "0,16");
    EXPECT_TRUE(program.TerminalSettingsKept());
}

// The program typed into an interactive shell in a pane of `columns` x
// `rows`, as a user starts it: its exit code and the terminal's settings
// before and after recorded as for the panes that run it alone.
void StartFromTheShell(TmuxSession& shell) {
    ASSERT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2,0"));  // after the prompt
    std::ofstream(shell.Path("run.sh"))
        << shell.RecordingScript(DUSKHORIZON_PROGRAM, "DISPLAY=" + Desktop::name);
    shell.Tmux("send-keys -t run 'sh " + shell.Path("run.sh") + "' Enter");
}

std::string Text(TmuxSession& pane) {
    return pane.Tmux("capture-pane -p -t run");
}

// The shell has run a command typed after the program, so it has read all
// that was typed before it.
testing::AssertionResult ShellCaughtUp(TmuxSession& shell) {
    shell.Tmux("send-keys -t run 'echo caught-$((6 * 7))' Enter");
    return Eventually("the shell's answer to a command typed after the program", [&] {
        return testing::AssertionResult(Text(shell).find("\ncaught-42") != std::string::npos)
               << Text(shell);
    });
}

// A terminal smaller than the farewell: the left part of each row, and the
// prompt on the row below the last row of it the terminal shows, the
// terminal scrolled up a row for it.
TEST(Desktop, LeavesThePromptRightBelowTheFarewellInASmallTerminal) {
    TmuxSession shell(30, 10);
    StartFromTheShell(shell);
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    Shell("DISPLAY=" + Desktop::name + " xdotool key --window " + std::to_string(window) + " a");
    EXPECT_EQ(shell.WaitForExit(), 0);
    EXPECT_TRUE(shell.TerminalSettingsKept());
    EXPECT_TRUE(shell.WaitForFormat("#{cursor_x},#{cursor_y}", "2,9"));
    std::vector<std::vector<ShownCell>> shown = ParseCapture(shell.Capture());
    // The farewell's rows 2 to 10, then the prompt.
    EXPECT_TRUE(ShowsFarewell(shown, TerminalColours::Standard256, 30, 9, 1));
    ASSERT_GE(shown.size(), 10u);
    EXPECT_TRUE(shown[9].size() >= 2 && shown[9][0].glyph == U'$' && shown[9][1].glyph == U' ')
        << Text(shell);
}

// The launching terminal is part of the keyboard while the window is open:
// a line typed there starts the fade and ends the run, and is never echoed
// nor left for the shell to run afterwards.
TEST(Desktop, KeysTypedInTheTerminalAreTheProgramsNotTheShells) {
    TmuxSession shell(100, 30);
    StartFromTheShell(shell);
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    shell.Tmux("send-keys -t run 'echo typed-while-the-window-was-open' Enter");
    EXPECT_EQ(shell.WaitForExit(), 0);
    EXPECT_TRUE(shell.TerminalSettingsKept());
    EXPECT_TRUE(WaitForNoWindow());
    EXPECT_TRUE(ShowsFarewell(ParseCapture(shell.Capture())));
    ASSERT_TRUE(ShellCaughtUp(shell));
    EXPECT_EQ(Text(shell).find("typed-while"), std::string::npos) << Text(shell);
}

// Ctrl+C in the launching terminal is a Ctrl-Break: the program's one "^C",
// none echoed by the terminal.
TEST(Desktop, CtrlCInTheTerminalIsOneCtrlBreak) {
    TmuxSession shell(100, 30);
    StartFromTheShell(shell);
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    shell.Tmux("send-keys -t run C-c");
    EXPECT_EQ(shell.WaitForExit(), 255);
    EXPECT_TRUE(shell.TerminalSettingsKept());
    EXPECT_TRUE(WaitForNoWindow());
    ASSERT_TRUE(ShellCaughtUp(shell));
    std::string text = Text(shell);
    size_t first = text.find("^C");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("^C", first + 1), std::string::npos) << text;
}

// The program on a pseudo-terminal of its own, everything it writes there
// kept, so that not one escape sequence can hide in it.
class ProgramOnAPty {
  public:
    explicit ProgramOnAPty(const char* term) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", term, 1);
            setenv("DISPLAY", Desktop::name.c_str(), 1);
            unsetenv("COLORTERM");
            execl(DUSKHORIZON_PROGRAM, DUSKHORIZON_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~ProgramOnAPty() {
        if (code_ < 0 && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }
    ProgramOnAPty(const ProgramOnAPty&) = delete;
    ProgramOnAPty& operator=(const ProgramOnAPty&) = delete;

    // Reads what came meanwhile; true once the program has ended.
    bool Ended() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(master_, buffer, sizeof buffer)) > 0) {
            written_.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        if (code_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return code_ >= 0;
    }
    int WaitForExit() {
        Eventually("the program's end", [this] { return testing::AssertionResult(Ended()); });
        Ended();  // what came last
        return code_;
    }
    const std::string& Written() const { return written_; }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    int code_ = -1;
    std::string written_;
};

// The farewell's glyphs as lines of text, as the terminal's line discipline
// passes them on ("\r\n"), trailing blanks left out.
std::string FarewellAsLines() {
    std::string lines;
    for (int row = 0; row < FarewellRows; ++row) {
        std::string line;
        for (int column = 0; column < 80; ++column) {
            char32_t glyph = Cp437ToUnicode(FarewellScreen[2 * (row * 80 + column)]);
            AppendUtf8(line, glyph);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        lines += line + "\r\n";
    }
    return lines;
}

// A terminal whose TERM says it takes no escape sequences gets none, from
// the window's run as from any: the farewell is plain lines of text.
TEST(Desktop, ADumbTerminalGetsThePlainFarewellWithoutOneEscape) {
    ProgramOnAPty program("dumb");
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    EXPECT_FALSE(program.Ended());
    Shell("DISPLAY=" + Desktop::name + " xdotool key --window " + std::to_string(window) + " a");
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(program.Written().find('\x1b'), std::string::npos);
    EXPECT_EQ(program.Written(), FarewellAsLines());
}

TEST(Desktop, WithTerminalTheTerminalDrawsThePictureThoughADisplayIsThere) {
    TmuxSession program(Program() + " --terminal", "DISPLAY=" + Desktop::name, 100, 30);
    ASSERT_TRUE(program.WaitForFormat("#{alternate_on}", "1"));
    EXPECT_TRUE(Eventually("a whole frame in the terminal",
                           [&] { return AWholeFrame(ParseCapture(program.Capture()), 100, 30); }));
    EXPECT_EQ(ProgramWindow(), 0u);
    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(ShowsFarewell(ParseCapture(program.Capture())));
}

// Where the window is on the screen, and its size.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Placement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placement& p) {
    return out << p.width << " x " << p.height << " at " << p.x << ", " << p.y;
}

Placement PlacementOf(Window window) {
    XWindowAttributes attributes = Attributes(window);
    Placement placement{0, 0, attributes.width, attributes.height};
    Window child;
    XTranslateCoordinates(Desktop::display, window, DefaultRootWindow(Desktop::display), 0, 0,
                          &placement.x, &placement.y, &child);
    return placement;
}

testing::AssertionResult WaitForPlacement(Window window, const Placement& wanted) {
    return Eventually("the window " + testing::PrintToString(wanted), [&] {
        Placement placement = PlacementOf(window);
        return placement == wanted ? testing::AssertionSuccess()
                                   : testing::AssertionFailure() << "it is " << placement;
    });
}

// With no window manager to ask (as on a kiosk), full screen is the whole
// 1280 x 1024 screen with the picture at 4:3 in its middle, 1280 x 960 from
// row 32, whether asked on the command line, by Alt+Enter or by F11; the
// same key then gives the window back its place and size. Neither key is
// a key to the intro: the one key after them ends it.
TEST(Desktop, FullScreenWithoutAWindowManagerCoversTheScreenThenGivesTheWindowBack) {
    const Placement screen{0, 0, 1280, 1024};
    const Placement firstPlace{160, 152, 960, 720};  // 3 x 320 x 240, centred
    for (std::string toggle : {"", "alt+Return", "F11"}) {
        bool onTheCommandLine = toggle.empty();
        SCOPED_TRACE(onTheCommandLine ? "--fullscreen" : toggle);
        TmuxSession program(Program() + (onTheCommandLine ? " --fullscreen" : ""),
                            "DISPLAY=" + Desktop::name, 100, 30);
        Window window = 0;
        ASSERT_TRUE(WaitForWindow(window));
        if (!onTheCommandLine) {
            ASSERT_TRUE(WaitForPlacement(window, firstPlace));
            ASSERT_TRUE(WaitForThePicture(window));
            PressKey(window, toggle);
        }
        EXPECT_TRUE(WaitForPlacement(window, screen));
        EXPECT_TRUE(Eventually("the picture at 4:3 in the middle of the screen",
                               [window] { return ShowsThePicture(window, 0, 1280, 960, 32); }));

        PressKey(window, onTheCommandLine ? "alt+Return" : toggle);
        EXPECT_TRUE(WaitForPlacement(window, firstPlace));
        EXPECT_TRUE(WaitForThePicture(window));
        PressKey(window, "a");
        EXPECT_EQ(program.WaitForExit(), 0);
        EXPECT_TRUE(WaitForNoWindow());
    }
}

// As on a PC: Pause holds the program until the next key, which nothing
// sees; the window still toggles full screen meanwhile. (Its keys are none
// that an earlier test ends a run with: a key whose press closes the window
// can stay down in the X server, as xdotool loses the window before its
// release, and a stuck key is never pressed again.)
TEST(Desktop, PauseHoldsThePictureUntilTheNextKeyWhichIsSwallowed) {
    const Placement firstPlace{160, 152, 960, 720};
    TmuxSession program = StartInTmux();
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForPlacement(window, firstPlace));
    ASSERT_TRUE(WaitForThePicture(window));
    ASSERT_TRUE(FramesDrawn(window));
    PressKey(window, "Pause");
    EXPECT_TRUE(StandsStill(window));
    PressKey(window, "F11");
    EXPECT_TRUE(Eventually("the picture at 4:3 in the middle of the screen",
                           [window] { return ShowsThePicture(window, 0, 1280, 960, 32); }));
    EXPECT_TRUE(StandsStill(window));
    PressKey(window, "F11");
    EXPECT_TRUE(WaitForPlacement(window, firstPlace));
    PressKey(window, "x");
    EXPECT_TRUE(AnimationGoesOn(window));
    PressKey(window, "y");
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The suite's helpers look at another X server for as long as this lives.
class OnServer {
  public:
    explicit OnServer(const XServer& server) : display_(Desktop::display), name_(Desktop::name) {
        Desktop::display = server.Connection();
        Desktop::name = server.Name();
    }
    ~OnServer() {
        Desktop::display = display_;
        Desktop::name = name_;
    }
    OnServer(const OnServer&) = delete;
    OnServer& operator=(const OnServer&) = delete;

  private:
    Display* display_;
    std::string name_;
};

// Openbox on an X server of its own, as a desktop manages windows.
class WindowManager {
  public:
    explicit WindowManager(const std::string& display) {
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            setenv("DISPLAY", display.c_str(), 1);
            execlp("openbox", "openbox", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WindowManager() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

  private:
    pid_t pid_;
};

// The window manager keeps `window` in full screen (_NET_WM_STATE).
bool ManagersFullScreen(Window window) {
    Atom state = XInternAtom(Desktop::display, "_NET_WM_STATE", False);
    Atom fullScreen = XInternAtom(Desktop::display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(Desktop::display, window, state, 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        found = std::find(atoms, atoms + count, fullScreen) != atoms + count;
    }
    if (data) {
        XFree(data);
    }
    return found;
}

// With a window manager (openbox) the window asks it for full screen: the
// whole screen, the picture at 4:3 in its middle, then back to where the
// manager had put it.
TEST(Desktop, FullScreenWithAWindowManagerIsTheManagersThenTheWindowComesBack) {
    XServer managed;
    std::string why;
    ASSERT_TRUE(managed.Start("1280x1024x24", why)) << why;
    OnServer on(managed);
    WindowManager openbox(managed.Name());
    Atom check = XInternAtom(Desktop::display, "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(Eventually("openbox managing the screen", [&] {
        int count = 0;
        Atom* properties =
            XListProperties(Desktop::display, DefaultRootWindow(Desktop::display), &count);
        bool found =
            properties && std::find(properties, properties + count, check) != properties + count;
        if (properties) {
            XFree(properties);
        }
        return testing::AssertionResult(found);
    }));
    const Placement screen{0, 0, 1280, 1024};
    for (bool onTheCommandLine : {true, false}) {
        SCOPED_TRACE(onTheCommandLine ? "--fullscreen" : "Alt+Enter");
        TmuxSession program(Program() + (onTheCommandLine ? " --fullscreen" : ""),
                            "DISPLAY=" + Desktop::name, 100, 30);
        Window window = 0;
        ASSERT_TRUE(WaitForWindow(window));
        Placement windowed;
        if (!onTheCommandLine) {
            ASSERT_TRUE(WaitForThePicture(window));
            windowed = PlacementOf(window);
            EXPECT_EQ(windowed.width, 960);
            PressKey(window, "alt+Return");
        }
        EXPECT_TRUE(WaitForPlacement(window, screen));
        EXPECT_TRUE(Eventually("the manager's full screen", [window] {
            return testing::AssertionResult(ManagersFullScreen(window));
        }));
        EXPECT_TRUE(Eventually("the picture at 4:3 in the middle of the screen",
                               [window] { return ShowsThePicture(window, 0, 1280, 960, 32); }));

        PressKey(window, "alt+Return");
        if (onTheCommandLine) {
            EXPECT_TRUE(Eventually("the window at its first size", [&] {
                Placement placement = PlacementOf(window);
                return testing::AssertionResult(placement.width == 960 && placement.height == 720);
            }));
        } else {
            EXPECT_TRUE(WaitForPlacement(window, windowed));
        }
        EXPECT_TRUE(WaitForThePicture(window));
        PressKey(window, "a");
        EXPECT_EQ(program.WaitForExit(), 0);
        EXPECT_TRUE(WaitForNoWindow());
    }
}

// The pointer as X shows it where it is: blank, or a cursor of some pixels.
bool PointerShown() {
    return PointerShown(Desktop::display);
}

void MovePointer(int x, int y) {
    Shell("DISPLAY=" + Desktop::name + " xdotool mousemove " + std::to_string(x) + " " +
          std::to_string(y));
}

TEST(Desktop, ThePointerLeavesThePictureWhileTheMouseIsStill) {
    TmuxSession program = StartInTmux();
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    Placement place = PlacementOf(window);
    int x = place.x + place.width / 2, y = place.y + place.height / 2;
    MovePointer(x, y);
    EXPECT_TRUE(Eventually("the pointer hidden over the still picture",
                           [] { return testing::AssertionResult(!PointerShown()); }));
    // Kept moving, it shows, however slowly the checks come round.
    int step = 0;
    EXPECT_TRUE(Eventually("the pointer shown as the mouse moves", [&] {
        MovePointer(x + ++step % 2 * 8, y);
        return testing::AssertionResult(PointerShown());
    }));
    EXPECT_TRUE(Eventually("the pointer hidden once the mouse rests",
                           [] { return testing::AssertionResult(!PointerShown()); }));
    PressKey(window, "a");
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Also while the Pause key holds the program.
TEST(Desktop, ClosingTheWindowIsACtrlBreak) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by Pause" : "running");
        TmuxSession program = StartInTmux();
        Window window = 0;
        ASSERT_TRUE(WaitForWindow(window));
        ASSERT_TRUE(WaitForThePicture(window));
        if (held) {
            PressKey(window, "Pause");
            ASSERT_TRUE(StandsStill(window));
        }

        SendClose(Desktop::display, window);

        EXPECT_EQ(program.WaitForExit(), 255);
        EXPECT_TRUE(program.TerminalSettingsKept());
        std::string capture = program.Capture();
        EXPECT_NE(capture.find("^C"), std::string::npos);
        // Nothing left coloured after the program: the last cells are in the defaults.
        std::vector<std::vector<ShownCell>> shown = ParseCapture(capture);
        for (const auto& row : shown) {
            for (const ShownCell& cell : row) {
                EXPECT_EQ(cell.foreground, -1);
                EXPECT_EQ(cell.background, -1);
            }
        }
        EXPECT_TRUE(WaitForNoWindow());
    }
}

TEST(Desktop, SigtermClosesTheWindowAndEndsWith143) {
    TmuxSession program = StartInTmux();
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    int pid = program.ProgramPid();
    ASSERT_TRUE(RunsProgram(pid, Program()));
    kill(pid, SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 143);
    EXPECT_TRUE(program.TerminalSettingsKept());
    EXPECT_TRUE(WaitForNoWindow());
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();  // an X server a worker, each on its own thread
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new Desktop);
    return RUN_ALL_TESTS();
}
