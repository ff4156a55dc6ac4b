// The Windows build (tools/dev.sh windows) under Wine: its window on an
// Xvfb of the suite's own, with no window manager, and its console as Wine
// shows one on a tmux pane; its capture tool's trace. Wine runs in a prefix
// of the suite's own, made first (its first start takes seconds), and its
// server is ended with the suite. Run by .ci/run (needs wine, Xvfb, tmux and
// xdotool). DUSKHORIZON_WINDOWS_BIN names another folder of the .exe files.
#include <gtest/gtest.h>

// Before Xlib, whose macros (None, Bool, Status) would break them.
#include "platform/bare_terminal/picture_screen.h"
#include "platform/core/platform.h"
#include "platform/windows/console_picture.h"

// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desktop/x_server.h"
#include "tmux/tmux_session.h"

namespace {

std::string WindowsBin() {
    const char* named = std::getenv("DUSKHORIZON_WINDOWS_BIN");
    return named && *named ? named : DUSKHORIZON_WINDOWS_BIN;
}

std::string Exe(const std::string& name) {
    return WindowsBin() + "/" + name + ".exe";
}

// An X server and a Wine prefix of the suite's own.
class Wine : public testing::Environment {
  public:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(Exe("duskhorizon")))
            << Exe("duskhorizon") << " is missing: tools/dev.sh windows builds it";
        server = std::make_unique<XServer>();
        std::string why;
        ASSERT_TRUE(server->Start("1280x1024x24", why)) << why;
        display = server->Connection();
        prefix = Shell("mktemp -d /tmp/duskhorizon-wine.XXXXXX");
        prefix.erase(prefix.find_last_not_of('\n') + 1);
        environment = "WINEPREFIX=" + prefix + " WINEDEBUG=-all DISPLAY=" + server->Name();
        // The prefix made, and its server gone again, before any test's clock runs.
        Shell(environment + " wineboot --init >/dev/null 2>&1; " + environment +
              " wineserver --wait");
    }
    void TearDown() override {
        Shell(environment + " wineserver --kill");
        std::filesystem::remove_all(prefix);
        display = nullptr;
        server.reset();
    }

    static inline Display* display = nullptr;
    static inline std::string environment;  // for `env`: the prefix and the display

  private:
    std::unique_ptr<XServer> server;
    std::string prefix;
};

XWindowAttributes Attributes(Window window) {
    return AttributesOf(Wine::display, window);
}

testing::AssertionResult WaitForWindow(Window& window) {
    return WaitForWindow(Wine::display, "Dusk Horizon", window);
}

// The title at 4:3 filling the window, in the embedded palette's colours.
testing::AssertionResult WaitForThePicture(Window window) {
    return Eventually("the picture at 4:3 filling the window", [window] {
        XWindowAttributes attributes = Attributes(window);
        if (attributes.width * 3 != attributes.height * 4) {
            return testing::AssertionFailure()
                   << "the window is " << attributes.width << " x " << attributes.height;
        }
        WindowImage image = TakeImage(Wine::display, window);
        if (!image) {
            return testing::AssertionFailure() << "the window cannot be read";
        }
        return ShowsThePicture(image.get(), {0, 0, attributes.width, attributes.height});
    });
}

// Full screen: the picture at 4:3 in the middle of the 1280 x 1024 screen.
testing::AssertionResult WaitForTheWholeScreen(Window window) {
    return Eventually("the picture at 4:3 in the middle of the screen", [window] {
        XWindowAttributes attributes = Attributes(window);
        WindowImage image = TakeImage(Wine::display, window);
        if (attributes.width != 1280 || attributes.height != 1024 || !image) {
            return testing::AssertionFailure()
                   << "the window is " << attributes.width << " x " << attributes.height;
        }
        return ShowsThePicture(image.get(), {0, 32, 1280, 960});
    });
}

void PressKey(Window window, const std::string& key) {
    Shell("env " + Wine::environment + " xdotool key --window " + std::to_string(window) + " " +
          key + " 2>/dev/null");
}

std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The program as Explorer starts it, as far as Wine can: no console, its
// output in a file (the run's console), no input.
class StartedWithoutAConsole {
  public:
    StartedWithoutAConsole() {
        output_ = std::filesystem::temp_directory_path() /
                  ("duskhorizon-wine-output-" + std::to_string(getpid()));
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            int output = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, STDIN_FILENO);
            dup2(output, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::string command = "exec env " + Wine::environment + " wine " + Exe("duskhorizon");
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~StartedWithoutAConsole() {
        if (pid_ > 0 && code_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove(output_);
    }
    StartedWithoutAConsole(const StartedWithoutAConsole&) = delete;
    StartedWithoutAConsole& operator=(const StartedWithoutAConsole&) = delete;

    // The exit code, or -1 when it runs on past Patience.
    int WaitForExit() {
        Eventually("the program's end", [&] {
            int status;
            if (code_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return testing::AssertionResult(code_ >= 0);
        });
        return code_;
    }
    std::string Output() const { return ReadFile(output_); }

  private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    int code_ = -1;
};

TEST(Wine, TheCaptureToolsTraceIsTheGoldenRun) {
    std::string folder = Shell("mktemp -d /tmp/duskhorizon-wine-capture.XXXXXX");
    folder.erase(folder.find_last_not_of('\n') + 1);
    std::string code = Shell("env " + Wine::environment + " wine " + Exe("duskhorizon-capture") +
                             " --key 90:a --trace " + folder + "/trace.jsonl >" + folder +
                             "/text.txt 2>/dev/null; echo $?");
    EXPECT_EQ(code, "0\n");
    EXPECT_EQ(ReadFile(folder + "/trace.jsonl"),
              ReadFile(DUSKHORIZON_SOURCE_DIR "/tests/golden/key_at_frame_90.jsonl"));
    EXPECT_EQ(WithoutCarriageReturns(ReadFile(folder + "/text.txt")), PlainFarewell());
    std::filesystem::remove_all(folder);
}

// --help tells how the Windows build chooses its display: nothing of the
// desktops, variables and terminal pictures of the other hosts.
TEST(Wine, HelpSaysHowThisBuildChoosesItsDisplay) {
    std::string help = WithoutCarriageReturns(
        Shell("env " + Wine::environment + " wine " + Exe("duskhorizon") + " --help 2>/dev/null"));
    EXPECT_TRUE(help.find("It opens a window; with --terminal it draws in the console") !=
                std::string::npos)
        << help;
    EXPECT_TRUE(help.find("  --terminal ") != std::string::npos) << help;
    for (const char* elsewhere : {"DISPLAY", "SDL_VIDEODRIVER", "DUSKHORIZON_PICTURE", "UTF-8"}) {
        EXPECT_EQ(help.find(elsewhere), std::string::npos) << elsewhere << " in:\n" << help;
    }
}

// Without a console, the farewell stays in the window, as on DOS, until a
// key; the run's console (a file here) gets it as plain text.
TEST(Wine, TheWindowShowsTheTitleAtFourByThreeAndAKeyBringsTheFarewell) {
    StartedWithoutAConsole program;
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    EXPECT_TRUE(WaitForThePicture(window));
    PressKey(window, "a");
    EXPECT_TRUE(Eventually("the farewell in the window",
                           [&] { return ShowsTheFarewell(Wine::display, window); }));
    PressKey(window, "b");
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(program.Output(), PlainFarewell());
}

// Ctrl+C in the window and a close of it (as a desktop asks) are each a
// Ctrl-Break: "^C" and 255 at once, nothing kept in the window.
TEST(Wine, CtrlCOrAClosedWindowEndsItWith255) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "the window closed" : "Ctrl+C");
        StartedWithoutAConsole program;
        Window window = 0;
        ASSERT_TRUE(WaitForWindow(window));
        ASSERT_TRUE(WaitForThePicture(window));
        if (close) {
            SendClose(Wine::display, window);
        } else {
            PressKey(window, "ctrl+c");
        }
        EXPECT_EQ(program.WaitForExit(), 255);
        EXPECT_NE(program.Output().find("^C"), std::string::npos) << program.Output();
    }
}

// Alt+Enter and F11 each: the picture at 4:3 in the middle of the whole
// screen, then the window back at its own size.
TEST(Wine, AltEnterOrF11TogglesFullScreen) {
    for (const char* toggle : {"alt+Return", "F11"}) {
        SCOPED_TRACE(toggle);
        StartedWithoutAConsole program;
        Window window = 0;
        ASSERT_TRUE(WaitForWindow(window));
        ASSERT_TRUE(WaitForThePicture(window));
        PressKey(window, toggle);
        EXPECT_TRUE(WaitForTheWholeScreen(window));
        PressKey(window, toggle);
        EXPECT_TRUE(WaitForThePicture(window));
        PressKey(window, "ctrl+c");
        EXPECT_EQ(program.WaitForExit(), 255);
    }
}

// As on a PC: Pause holds the program until the next key, which nothing
// sees (the run goes on with the title); F11 still toggles meanwhile.
TEST(Wine, PauseHoldsThePictureUntilTheNextKeyWhichIsSwallowed) {
    StartedWithoutAConsole program;
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    ASSERT_TRUE(FramesDrawn(Wine::display, window));
    PressKey(window, "Pause");
    EXPECT_TRUE(StandsStill(Wine::display, window));
    PressKey(window, "F11");
    EXPECT_TRUE(WaitForTheWholeScreen(window));
    EXPECT_TRUE(StandsStill(Wine::display, window));
    PressKey(window, "F11");
    EXPECT_TRUE(WaitForThePicture(window));
    PressKey(window, "x");
    EXPECT_TRUE(
        AnimationGoesOn(Wine::display, window, [window] { return WaitForThePicture(window); }));
    PressKey(window, "ctrl+c");
    EXPECT_EQ(program.WaitForExit(), 255);
}

// Wine draws its console's cells on the terminal in colours of its own
// choosing: the console's black background sometimes as colour 0,
// sometimes as the terminal's default; its light grey likewise. As the
// console holds them, the defaults are those two, and so are the blanks it
// leaves out at the end of a row.
std::vector<std::vector<ShownCell>> AsTheConsoleHoldsIt(std::vector<std::vector<ShownCell>> shown) {
    for (std::vector<ShownCell>& row : shown) {
        row.resize(std::max<size_t>(row.size(), TextColumns));  // blanks Wine left out
        for (ShownCell& cell : row) {
            cell.background = cell.background < 0 ? 0 : cell.background;
            cell.foreground = cell.foreground < 0 ? 7 : cell.foreground;
        }
    }
    return shown;
}

void MovePointer(int x, int y) {
    Shell("env " + Wine::environment + " xdotool mousemove " + std::to_string(x) + " " +
          std::to_string(y));
}

// Over the still picture the pointer hides; moved, it shows again.
TEST(Wine, ThePointerLeavesThePictureWhileTheMouseIsStill) {
    StartedWithoutAConsole program;
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    XWindowAttributes place = Attributes(window);
    int x = place.x + place.width / 2, y = place.y + place.height / 2;
    MovePointer(x, y);
    EXPECT_TRUE(Eventually("the pointer hidden over the still picture",
                           [] { return testing::AssertionResult(!PointerShown(Wine::display)); }));
    // Kept moving, it shows, however slowly the checks come round.
    int step = 0;
    EXPECT_TRUE(Eventually("the pointer shown as the mouse moves", [&] {
        MovePointer(x + ++step % 2 * 8, y);
        return testing::AssertionResult(PointerShown(Wine::display));
    }));
    EXPECT_TRUE(Eventually("the pointer hidden once the mouse rests",
                           [] { return testing::AssertionResult(!PointerShown(Wine::display)); }));
    PressKey(window, "ctrl+c");
    EXPECT_EQ(program.WaitForExit(), 255);
}

// Started from a console (Wine's, on a tmux pane): the window, and the
// farewell left in the console in its 16 colours with the prompt below.
// Wine's console shows escape sequences as text, so the program paints
// with the console API there, as on Windows before 10.
TEST(Wine, FromAConsoleTheFarewellStaysThereInColour) {
    TmuxSession program("wine " + Exe("duskhorizon"), Wine::environment, 100, 30);
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    PressKey(window, "a");
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(program.TerminalSettingsKept());
    EXPECT_TRUE(Eventually("the farewell in the pane", [&] {
        return ShowsFarewell(AsTheConsoleHoldsIt(ParseCapture(program.Capture())),
                             TerminalColours::Sixteen);
    }));
}

// Keys typed in the console (ReadConsoleInputW) are the program's, and so
// is Ctrl+C there (the console's handler): "^C" and 255.
TEST(Wine, KeysAndCtrlCInTheConsoleAreTheProgramsOwn) {
    for (const char* key : {"x", "C-c"}) {
        SCOPED_TRACE(key);
        TmuxSession program("wine " + Exe("duskhorizon"), Wine::environment, 100, 30);
        Window window = 0;
        ASSERT_TRUE(WaitForWindow(window));
        ASSERT_TRUE(WaitForThePicture(window));
        program.Tmux(std::string("send-keys -t run ") + key);
        bool ctrlC = std::string(key) == "C-c";
        EXPECT_EQ(program.WaitForExit(), ctrlC ? 255 : 0);
        EXPECT_TRUE(program.TerminalSettingsKept());
        if (ctrlC) {
            EXPECT_TRUE(Eventually("^C in the pane", [&] {
                std::string text = program.Tmux("capture-pane -p -t run");
                return testing::AssertionResult(text.find("^C") != std::string::npos) << text;
            }));
        }
    }
}

// Wine's console shows escape sequences as text, so the picture cannot be
// drawn there: "VGA REQUIRED", the reason, and 1.
TEST(Wine, TerminalInAConsoleWithoutEscapesSaysWhyNot) {
    TmuxSession program("wine " + Exe("duskhorizon") + " --terminal", Wine::environment, 100, 30);
    EXPECT_EQ(program.WaitForExit(), 1);
    EXPECT_TRUE(Eventually("the refusal and its reason in the pane", [&] {
        std::string text = program.Tmux("capture-pane -p -t run");
        return testing::AssertionResult(
                   text.find("VGA REQUIRED") != std::string::npos &&
                   text.find("--terminal: this console takes no escape sequences") !=
                       std::string::npos)
               << text;
    }));
}

// The picture in a console that carries out escape sequences, as a
// terminal shows the bytes it is sent (tmux standing in for Windows
// Terminal, which Wine has no part of): the whole frame at 4:3, black
// around it, and again whole at a new size.
class ConsolePictureBytes {
  public:
    ConsolePictureBytes()
        : picture_([this](std::string_view bytes) { sent += bytes; },
                   [this](int& columns, int& rows) {
                       columns = columns_;
                       rows = rows_;
                       return true;
                   }) {
        for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
            screen_[static_cast<size_t>(i)] = static_cast<uint8_t>(i % ScreenWidth / 2 + i / 6400);
        }
        for (int entry = 0; entry < DacEntries; ++entry) {
            dac_[3 * entry] = static_cast<uint8_t>(entry % 64);
            dac_[3 * entry + 1] = static_cast<uint8_t>(entry / 4 % 64);
            dac_[3 * entry + 2] = static_cast<uint8_t>(63 - entry % 64);
        }
    }
    void Resize(int columns, int rows) {
        columns_ = columns;
        rows_ = rows;
    }
    void Draw() { picture_.Draw(screen_.data(), dac_.data()); }
    ConsolePicture& Picture() { return picture_; }

    std::string sent;

  private:
    int columns_ = 100;
    int rows_ = 30;
    std::vector<uint8_t> screen_ = std::vector<uint8_t>(ScreenWidth * ScreenHeight);
    std::vector<uint8_t> dac_ = std::vector<uint8_t>(DacBytes);
    ConsolePicture picture_;
};

// What a terminal of `columns` x `rows` shows of `bytes`.
std::vector<std::vector<ShownCell>> ShownOn(const std::string& bytes, int columns, int rows) {
    std::string folder = Shell("mktemp -d /tmp/duskhorizon-console-picture.XXXXXX");
    folder.erase(folder.find_last_not_of('\n') + 1);
    std::ofstream(folder + "/bytes") << bytes;
    TmuxSession pane("cat " + folder + "/bytes", "", columns, rows);
    EXPECT_EQ(pane.WaitForExit(), 0);
    std::vector<std::vector<ShownCell>> shown = ParseCapture(pane.Capture());
    std::filesystem::remove_all(folder);
    return shown;
}

TEST(ConsolePicture, IsAWholeFrameAtFourByThreeAndWholeAgainAtANewSize) {
    ConsolePictureBytes console;
    console.Picture().PutUp();
    console.Draw();
    ASSERT_EQ(console.sent.rfind(EnterPictureBytes, 0), 0u);
    EXPECT_TRUE(AWholeFrame(ShownOn(console.sent, 100, 30), 100, 30));

    size_t drawn = console.sent.size();
    console.Draw();
    EXPECT_EQ(console.sent.size(), drawn) << "a frame that changed nothing sent bytes";

    console.Resize(60, 20);
    console.Draw();
    std::string resized = console.sent.substr(drawn);
    ASSERT_EQ(resized.rfind(ClearPictureBytes, 0), 0u);
    EXPECT_TRUE(AWholeFrame(ShownOn(EnterPictureBytes + resized, 60, 20), 60, 20));

    console.Picture().TakeDown();
    EXPECT_TRUE(console.sent.ends_with(LeavePictureBytes));
    size_t left = console.sent.size();
    console.Picture().TakeDown();
    EXPECT_EQ(console.sent.size(), left) << "the console's screen given back twice";
}

TEST(ConsolePicture, NeedsAConsoleWhereTheTitleCanBeMadeOut) {
    struct Case {
        int columns, rows;
        bool told, fits;
    };
    for (Case size : {Case{40, 15, true, true}, Case{39, 15, true, false},
                      Case{40, 14, true, false}, Case{200, 60, false, false}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        EXPECT_EQ(ConsolePicture::Fits([size](int& columns, int& rows) {
                      columns = size.columns;
                      rows = size.rows;
                      return size.told;
                  }),
                  size.fits);
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new Wine);
    return RUN_ALL_TESTS();
}
