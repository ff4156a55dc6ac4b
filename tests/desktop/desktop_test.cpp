// The real program in a real window: Xvfb with no window manager, the
// program started inside tmux as its terminal (or with no terminal at all),
// keys and a window close sent as a desktop sends them. Run by .ci/run
// (needs Xvfb, tmux and xdotool).
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/run_coding.h"
#include "desktop/x_server.h"
#include "platform/shared/console_text.h"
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

Window ProgramWindow() {
    return FindWindow(Desktop::display, DefaultRootWindow(Desktop::display), "Dusk Horizon");
}

// The window's size, or 0 x 0 when it has gone.
XWindowAttributes Attributes(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(Desktop::display, window, &attributes)) {
        attributes = XWindowAttributes{};
    }
    return attributes;
}

// The program's window, once it is on the screen.
testing::AssertionResult WaitForWindow(Window& window) {
    return Eventually("the program's window on the screen", [&] {
        window = ProgramWindow();
        return testing::AssertionResult(window != 0 && Attributes(window).map_state == IsViewable);
    });
}

testing::AssertionResult WaitForNoWindow() {
    return Eventually("the program's window gone",
                      [] { return testing::AssertionResult(ProgramWindow() == 0); });
}

TmuxSession StartInTmux() {
    return TmuxSession(DUSKHORIZON_PROGRAM, "DISPLAY=" + Desktop::name, 100, 30);
}

uint32_t Expected(int colour) {
    auto eight = [](int level) { return static_cast<uint32_t>((level * 255 + 31) / 63); };
    const uint8_t* entry = PicturePalette + 3 * colour;
    return eight(entry[0]) << 16 | eight(entry[1]) << 8 | eight(entry[2]);
}

bool Close(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) >
            2) {
            return false;
        }
    }
    return true;
}

// The picture's opaque pixels, sampled at their centres (away from edges,
// where the smooth pass blends), show the embedded palette's colours in an
// area `width` x `height` from column `left` of the window, black beside it.
testing::AssertionResult ShowsThePicture(Window window, int left, int width, int height) {
    XWindowAttributes attributes = Attributes(window);
    if (attributes.width < 2 * left + width || attributes.height < height) {
        return testing::AssertionFailure()
               << "the window is " << attributes.width << " x " << attributes.height;
    }
    XImage* image = XGetImage(Desktop::display, window, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image) {
        return testing::AssertionFailure() << "no screenshot";
    }
    auto pixel = [image](int x, int y) {
        return static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    };
    std::vector<uint8_t> picture(64000);
    DecodeRuns(PictureRuns, PictureRunCount, picture.data());
    int checked = 0, matching = 0;
    for (int y = 1; y < 199; ++y) {
        for (int x = 1; x < 319; ++x) {
            int colour = picture[y * 320 + x];
            bool uniform = colour != 0 && colour != 8;
            for (int dy = -1; dy <= 1 && uniform; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    uniform = uniform && picture[(y + dy) * 320 + x + dx] == colour;
                }
            }
            if (uniform) {
                ++checked;
                matching += Close(pixel(left + static_cast<int>((x + 0.5) * width / 320),
                                        static_cast<int>((y + 0.5) * height / 200)),
                                  Expected(colour));
            }
        }
    }
    int blackBeside = 0;
    for (int y = 0; y < height && left > 0; y += 10) {
        blackBeside += pixel(left / 2, y) == 0 && pixel(attributes.width - 1 - left / 2, y) == 0;
    }
    XDestroyImage(image);
    if (checked < 2000 || matching != checked) {
        return testing::AssertionFailure() << matching << " of " << checked << " pixels right";
    }
    if (left > 0 && blackBeside != (height + 9) / 10) {
        return testing::AssertionFailure() << "not black beside the picture";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult WaitForThePicture(Window window) {
    return Eventually("the picture filling the window", [window] {
        XWindowAttributes attributes = Attributes(window);
        return ShowsThePicture(window, 0, attributes.width, attributes.height);
    });
}

// The window's pixels, or empty when it cannot be read.
std::string Screenshot(Window window) {
    XWindowAttributes attributes = Attributes(window);
    XImage* image = attributes.width > 0
                        ? XGetImage(Desktop::display, window, 0, 0, attributes.width,
                                    attributes.height, AllPlanes, ZPixmap)
                        : nullptr;
    if (!image) {
        return {};
    }
    std::string pixels(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

// The animation runs: the window shows one frame, then another.
testing::AssertionResult FramesDrawn(Window window) {
    std::string first = Screenshot(window);
    return Eventually("the window's pixels changing", [&] {
        return testing::AssertionResult(!first.empty() && Screenshot(window) != first);
    });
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

// What the console writes where it is a file: the farewell as plain text.
std::string PlainFarewell() {
    std::vector<uint8_t> text(4000);
    for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
    std::copy(FarewellScreen, FarewellScreen + FarewellScreenBytes, text.begin());
    return TextScreenAsPlainText(text.data(), 80, 25, 17);
}

void PressKey(Window window, const std::string& key) {
    Shell("DISPLAY=" + Desktop::name + " xdotool key --window " + std::to_string(window) + " " +
          key + " 2>/dev/null");
}

// The real program as a desktop's menu starts it: no terminal at all, in a
// session of its own, its standard streams /dev/null.
class DetachedProgram {
  public:
    DetachedProgram() {
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            int null = open("/dev/null", O_RDWR);
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                dup2(null, fd);
            }
            setenv("DISPLAY", Desktop::name.c_str(), 1);
            execl(DUSKHORIZON_PROGRAM, DUSKHORIZON_PROGRAM, static_cast<char*>(nullptr));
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
    // The exit code (128 + n for signal n), or -1 when it runs on past Patience.
    int WaitForExit() {
        Eventually("the program's end", [&] { return testing::AssertionResult(!Running()); });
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

TEST(Desktop, ClosingTheWindowIsACtrlBreak) {
    TmuxSession program = StartInTmux();
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));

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

TEST(Desktop, SigtermClosesTheWindowAndEndsWith143) {
    TmuxSession program = StartInTmux();
    Window window = 0;
    ASSERT_TRUE(WaitForWindow(window));
    ASSERT_TRUE(WaitForThePicture(window));
    int pid = program.ProgramPid();
    ASSERT_TRUE(RunsProgram(pid, DUSKHORIZON_PROGRAM));
    kill(pid, SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 143);
    EXPECT_TRUE(program.TerminalSettingsKept());
    EXPECT_TRUE(WaitForNoWindow());
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new Desktop);
    return RUN_ALL_TESTS();
}
