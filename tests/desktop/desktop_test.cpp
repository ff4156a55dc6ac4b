// The real program in a real window: Xvfb with no window manager, the
// program started inside tmux as its terminal, keys and a window close sent
// as a desktop sends them. Run by .ci/run (needs Xvfb, tmux and xdotool).
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/run_coding.h"
#include "tmux/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An X server of our own for the whole suite.
class Desktop : public testing::Environment {
  public:
    void SetUp() override {
        for (int number = 90; number < 130 && !display; ++number) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
                continue;
            }
            name = ":" + std::to_string(number);
            server = fork();
            if (server == 0) {
                freopen("/dev/null", "w", stdout);
                freopen("/dev/null", "w", stderr);
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int tries = 0; tries < 100 && !display; ++tries) {
                std::this_thread::sleep_for(50ms);
                display = XOpenDisplay(name.c_str());
            }
        }
        ASSERT_NE(display, nullptr) << "could not start Xvfb";
    }
    void TearDown() override {
        if (display) {
            XCloseDisplay(display);
        }
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    static inline Display* display = nullptr;
    static inline std::string name;
    pid_t server = -1;
};

Window FindWindow(Display* display, Window under, const char* title) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == title) {
                found = children[i];
            }
            XFree(name);
        }
        if (!found) {
            found = FindWindow(display, children[i], title);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

Window WaitForWindow() {
    for (int tries = 0; tries < 100; ++tries) {
        if (Window window =
                FindWindow(Desktop::display, DefaultRootWindow(Desktop::display), "Dusk Horizon")) {
            return window;
        }
        std::this_thread::sleep_for(50ms);
    }
    return 0;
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
    XWindowAttributes attributes;
    XGetWindowAttributes(Desktop::display, window, &attributes);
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

TEST(Desktop, ShowsTheTitleAtFourByThreeAtAnySizeThenLeavesTheFarewellInTheTerminal) {
    TmuxSession program = StartInTmux();
    Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << "no window appeared";
    std::this_thread::sleep_for(700ms);  // some frames

    XWindowAttributes attributes;
    XGetWindowAttributes(Desktop::display, window, &attributes);
    EXPECT_EQ(attributes.width * 3, attributes.height * 4);
    EXPECT_TRUE(ShowsThePicture(window, 0, attributes.width, attributes.height));

    // Wider than 4:3: the picture stays 4:3 in the middle, black on both sides.
    Shell("DISPLAY=" + Desktop::name + " xdotool windowsize " + std::to_string(window) +
          " 1000 500");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(ShowsThePicture(window, 167, 666, 500));

    Shell("DISPLAY=" + Desktop::name + " xdotool key --window " + std::to_string(window) + " a");
    EXPECT_EQ(program.WaitForExit(6s), 0);

    EXPECT_TRUE(ShowsFarewell(ParseCapture(program.Capture())));
    EXPECT_EQ(program.Format("#{cursor_x},#{cursor_y}"), "0,16");
    EXPECT_TRUE(program.TerminalSettingsKept());
}

TEST(Desktop, ClosingTheWindowIsACtrlBreak) {
    TmuxSession program = StartInTmux();
    Window window = WaitForWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(300ms);

    Display* display = Desktop::display;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);

    EXPECT_EQ(program.WaitForExit(4s), 255);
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
    EXPECT_EQ(FindWindow(display, DefaultRootWindow(display), "Dusk Horizon"), 0u);
}

TEST(Desktop, SigtermClosesTheWindowAndEndsWith143) {
    TmuxSession program = StartInTmux();
    Window window = WaitForWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(300ms);
    int pid = program.ProgramPid("duskhorizon");
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    EXPECT_EQ(program.WaitForExit(2s), 143);
    EXPECT_TRUE(program.TerminalSettingsKept());
    EXPECT_EQ(FindWindow(Desktop::display, DefaultRootWindow(Desktop::display), "Dusk Horizon"),
              0u);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new Desktop);
    return RUN_ALL_TESTS();
}
