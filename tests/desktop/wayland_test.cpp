// The real program on a Wayland desktop: weston's desktop shell nested in an
// Xvfb of the test's own (weston's x11 backend: its output is an X window,
// whose pixels the test reads, and the keys typed there go to the focused
// Wayland window), the program started inside tmux as its terminal with
// only WAYLAND_DISPLAY and XDG_RUNTIME_DIR to find the desktop by. Run by
// .ci/run (needs weston, Xvfb, tmux and xdotool). DUSKHORIZON_PROGRAM in the
// environment names another program to run, such as an installed package's
// (tools/check_package.sh).
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x_server.h"
#include "tmux/tmux_session.h"

namespace {

namespace fs = std::filesystem;

// Weston's output: 4:3, so that full screen shows the picture edge to edge.
constexpr int OutputWidth = 1200, OutputHeight = 900;
// The window's first size there: the largest whole multiple of 320 x 240
// within 90% of the output.
constexpr int FirstWidth = 960, FirstHeight = 720;

// Weston on an Xvfb of its own for the whole suite, its socket in a
// runtime folder of its own.
class WaylandDesktop : public testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<XServer>();
        std::string why;
        ASSERT_TRUE(server_->Start("1280x1024x24", why)) << why;
        display = server_->Connection();
        xName = server_->Name();
        runtime = fs::temp_directory_path() / ("duskhorizon-wayland-" + std::to_string(getpid()));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        socket = "duskhorizon-test-" + std::to_string(getpid());
        ASSERT_TRUE(weston_.Start(*server_, runtime, socket, OutputWidth, OutputHeight, why))
            << why;
        output = weston_.Output();
        // The pointer moved over weston's output, which tells weston where
        // it is, then to its last pixel, where weston's cursor hides none of
        // the window.
        Shell("DISPLAY=" + xName + " xdotool mousemove " + std::to_string(OutputWidth / 2) + " " +
              std::to_string(OutputHeight / 2) + " mousemove " + std::to_string(OutputWidth - 1) +
              " " + std::to_string(OutputHeight - 1));
    }
    void TearDown() override {
        weston_.End(SIGTERM);
        server_.reset();
        fs::remove_all(runtime);
    }

    static inline Display* display = nullptr;
    static inline std::string xName;
    static inline fs::path runtime;
    static inline std::string socket;
    static inline Window output = 0;  // weston's output, an X window

  private:
    std::unique_ptr<XServer> server_;
    Weston weston_;
};

// The program this build made, unless the environment names another.
std::string Program() {
    const char* named = std::getenv("DUSKHORIZON_PROGRAM");
    return named && *named ? named : DUSKHORIZON_PROGRAM;
}

// Only the Wayland desktop, as under a compositor without XWayland.
std::string WaylandOnly() {
    return "-u DISPLAY WAYLAND_DISPLAY=" + WaylandDesktop::socket +
           " XDG_RUNTIME_DIR=" + WaylandDesktop::runtime.string();
}

// In a sanitizer build, the program's leaks are not looked for here: the
// libraries of a Wayland window (Mesa's EGL and llvmpipe, libdecor's plugin
// with the fontconfig it loads, SDL's Wayland driver) keep allocations to
// the end, many of them from modules unloaded by then, which no suppression
// can name. The desktop test and the soak look for the program's own.
TmuxSession StartInTmux(const std::string& redirection = "",
                        const std::string& environment = WaylandOnly()) {
    return TmuxSession(Program() + redirection, environment + " ASAN_OPTIONS=detect_leaks=0", 100,
                       30);
}

WindowImage OutputImage() {
    return TakeImage(WaylandDesktop::display, WaylandDesktop::output);
}

// Where weston shows the picture at `width` x `height`, once it does.
testing::AssertionResult WaitForThePicture(ScreenArea& found, int width, int height) {
    return Eventually("the picture at " + std::to_string(width) + " x " + std::to_string(height),
                      [&] {
                          WindowImage image = OutputImage();
                          std::optional<ScreenArea> area =
                              image ? FindThePicture(image.get(), width, height) : std::nullopt;
                          if (area) {
                              found = *area;
                          }
                          return testing::AssertionResult(area.has_value());
                      });
}

// The title picture places the window's content only to one of its lines:
// each is 3.6 scan lines high here, and the picture's samples, taken at
// the lines' middles, are right a few pixels up or down. The text screen's
// cells are read at their edges, which need the place to the pixel: the
// farewell where it shows within 4 pixels of `found`, and where it shows
// nowhere there, what it shows at `found`.
testing::AssertionResult ShowsTheFarewellNear(XImage* image, const ScreenArea& found) {
    constexpr int Reach = 4;
    for (int down = -Reach; down <= Reach; ++down) {
        for (int across = -Reach; across <= Reach; ++across) {
            ScreenArea place{found.left + across, found.top + down, found.width, found.height};
            if (ShowsTheFarewell(image, place)) {
                return testing::AssertionSuccess();
            }
        }
    }
    return ShowsTheFarewell(image, found);
}

// Typed on the X screen with weston's output focused (an X window that
// held the focus may have gone): weston passes it to the Wayland window it
// has focused.
void TypeKey(const std::string& key) {
    Shell("DISPLAY=" + WaylandDesktop::xName + " xdotool windowfocus " +
          std::to_string(WaylandDesktop::output) + " key " + key + " 2>/dev/null");
}

// Weston gives a new window the keyboard itself, but now and then (about
// one run in ten with many at once) leaves it elsewhere, the window shown
// as active all the same, until the window is clicked or picked. Picked
// here with weston's window switcher (Super+Tab), as from the keyboard a
// user picks it: weston's x11 backend does not always learn where a click
// lands. The switcher takes the Tab: the program sees no key.
void PickTheWindow() {
    TypeKey("super+Tab");
}

TEST(Wayland, ShowsTheTitleAtFourByThreeFullScreenAndBackThenLeavesTheFarewellInTheTerminal) {
    TmuxSession program = StartInTmux();
    ScreenArea window{};
    ASSERT_TRUE(WaitForThePicture(window, FirstWidth, FirstHeight)) << program.Capture();
    PickTheWindow();

    TypeKey("alt+Return");
    ScreenArea full{};
    EXPECT_TRUE(WaitForThePicture(full, OutputWidth, OutputHeight));
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.top, 0);
    TypeKey("alt+Return");
    EXPECT_TRUE(WaitForThePicture(window, FirstWidth, FirstHeight));

    TypeKey("a");
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(ShowsFarewell(ParseCapture(program.Capture())));
    EXPECT_TRUE(program.TerminalSettingsKept());
}

TEST(Wayland, WithItsOutputInAFileTheFarewellStaysInTheWindowUntilAKey) {
    fs::path file = WaylandDesktop::runtime / "farewell.txt";
    TmuxSession program = StartInTmux(" >" + file.string());
    ScreenArea window{};
    ASSERT_TRUE(WaitForThePicture(window, FirstWidth, FirstHeight)) << program.Capture();
    PickTheWindow();
    TypeKey("a");
    EXPECT_TRUE(Eventually("the farewell in the window", [&] {
        WindowImage image = OutputImage();
        return image ? ShowsTheFarewellNear(image.get(), window) : testing::AssertionFailure();
    }));
    EXPECT_TRUE(RunsProgram(program.ProgramPid(), Program()));
    TypeKey("b");
    EXPECT_EQ(program.WaitForExit(), 0) << program.Capture();
    EXPECT_FALSE(ReadFile(file).empty());
}

// Ctrl+C in the terminal is a Ctrl-Break, its "^C" there. (Closing the
// window by its title bar's button ends it the same way, as on X11, but
// weston's x11 backend now and then never learns where the X pointer went,
// so no test clicks it.)
TEST(Wayland, CtrlCInTheTerminalIsACtrlBreak) {
    TmuxSession program = StartInTmux();
    ScreenArea window{};
    ASSERT_TRUE(WaitForThePicture(window, FirstWidth, FirstHeight)) << program.Capture();
    program.Tmux("send-keys -t run C-c");
    EXPECT_EQ(program.WaitForExit(), 255);
    EXPECT_NE(program.Capture().find("^C"), std::string::npos) << program.Capture();
    EXPECT_TRUE(program.TerminalSettingsKept());
}

// Both displays named, as on a Wayland desktop with XWayland: the window is
// X11's unless SDL_VIDEODRIVER says otherwise.
TEST(Wayland, WithBothDisplaysNamedTheWindowIsOnX11UnlessSdlVideoDriverSaysWayland) {
    std::string both = "DISPLAY=" + WaylandDesktop::xName +
                       " WAYLAND_DISPLAY=" + WaylandDesktop::socket +
                       " XDG_RUNTIME_DIR=" + WaylandDesktop::runtime.string();
    {
        TmuxSession program = StartInTmux("", both);
        Window x11Window = 0;
        ASSERT_TRUE(Eventually("the picture in a window on X11", [&] {
            x11Window = FindWindow(WaylandDesktop::display,
                                   DefaultRootWindow(WaylandDesktop::display), "Dusk Horizon");
            XWindowAttributes attributes{};
            WindowImage image;
            if (x11Window == 0 ||
                !XGetWindowAttributes(WaylandDesktop::display, x11Window, &attributes) ||
                attributes.map_state != IsViewable ||
                !(image = TakeImage(WaylandDesktop::display, x11Window))) {
                return testing::AssertionFailure() << "no window shown";
            }
            return ShowsThePicture(image.get(), {0, 0, image->width, image->height});
        })) << program.Capture();
        Shell("DISPLAY=" + WaylandDesktop::xName + " xdotool key --window " +
              std::to_string(x11Window) + " a");
        EXPECT_EQ(program.WaitForExit(), 0);
    }
    {
        TmuxSession program = StartInTmux("", "SDL_VIDEODRIVER=wayland " + both);
        ScreenArea window{};
        ASSERT_TRUE(WaitForThePicture(window, FirstWidth, FirstHeight)) << program.Capture();
        EXPECT_EQ(FindWindow(WaylandDesktop::display, DefaultRootWindow(WaylandDesktop::display),
                             "Dusk Horizon"),
                  0u);
        PickTheWindow();
        TypeKey("a");
        EXPECT_EQ(program.WaitForExit(), 0);
    }
}

// Where no window can show a picture (here Wayland's windows, with no EGL to
// draw them), the program says why and draws in the terminal instead.
TEST(Wayland, WhereNoWindowCanShowAPictureSaysWhyAndDrawsInTheTerminal) {
    TmuxSession program =
        StartInTmux(" 2>" + (WaylandDesktop::runtime / "errors.txt").string(),
                    WaylandOnly() + " __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json");
    ASSERT_TRUE(Eventually("the picture in the terminal",
                           [&] { return AWholeFrame(ParseCapture(program.Capture()), 100, 30); }));
    program.Tmux("send-keys -t run a");
    EXPECT_EQ(program.WaitForExit(), 0);
    // SDL's own words in the brackets.
    std::string errors = ReadFile(WaylandDesktop::runtime / "errors.txt");
    std::string opening = "duskhorizon: no window on the display " + WaylandDesktop::socket +
                          " could show a picture (";
    std::string end = "); drawing in the terminal instead\n";
    EXPECT_EQ(errors.substr(0, opening.size()), opening) << errors;
    EXPECT_TRUE(errors.size() > opening.size() + end.size() &&
                errors.substr(errors.size() - end.size()) == end &&
                std::count(errors.begin(), errors.end(), '\n') == 1)
        << errors;
}

// The compositor ended by SIGTERM while the window is open, at a moment
// drawn for each trial: the run ends with 129 and its one line at once,
// whatever the program was doing, and the terminal is given back. Without
// the watchdog about 4% of such runs hung for ever, looping inside
// libdecor's plugin: 75 trials catch that with 95% certainty. A few at a
// time, each on an Xvfb and a weston of its own.
constexpr int CompositorTrials = 75;
constexpr int CompositorWorkers = 4;
// Far beyond the second a run takes to end: a hang fails the trial.
constexpr auto LostDisplayPatience = std::chrono::seconds(10);

struct CompositorTrial {
    testing::AssertionResult ended = testing::AssertionSuccess();
    std::chrono::milliseconds took{0};
};

CompositorTrial EndTheCompositor(int trial, XServer& server) {
    CompositorTrial result;
    auto failed = [&](const std::string& why) {
        result.ended = testing::AssertionFailure() << "trial " << trial << ": " << why;
        return result;
    };
    fs::path runtime = fs::temp_directory_path() / ("duskhorizon-lost-" + std::to_string(getpid()) +
                                                    "-" + std::to_string(trial));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    std::string socket = "lost-" + std::to_string(trial);
    std::string why;
    Weston weston;
    if (!weston.Start(server, runtime, socket, OutputWidth, OutputHeight, why)) {
        return failed(why);
    }
    fs::path errors = runtime / "errors.txt";
    TmuxSession program(Program() + " 2>" + errors.string(),
                        "-u DISPLAY WAYLAND_DISPLAY=" + socket +
                            " XDG_RUNTIME_DIR=" + runtime.string() + " ASAN_OPTIONS=detect_leaks=0",
                        100, 30);
    testing::AssertionResult shown = Eventually("the picture", [&] {
        WindowImage image = TakeImage(server.Connection(), weston.Output());
        return testing::AssertionResult(image &&
                                        FindThePicture(image.get(), FirstWidth, FirstHeight));
    });
    if (!shown) {
        return failed(std::string(shown.message()) + "\n" + program.Capture());
    }
    std::mt19937 draws(static_cast<unsigned>(trial));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1000)(draws)));
    weston.End(SIGTERM);
    auto gone = std::chrono::steady_clock::now();
    int code = program.WaitForExit(LostDisplayPatience);
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - gone);
    std::string said = ReadFile(errors);
    std::string line = "duskhorizon: the connection to the display " + socket + " was lost\n";
    if (code != 129 || said != line || !program.TerminalSettingsKept()) {
        return failed("exit " + std::to_string(code) + ", said \"" + said + "\", terminal " +
                      (program.TerminalSettingsKept() ? "as found" : "not as found"));
    }
    fs::remove_all(runtime);
    return result;
}

TEST(Wayland, TheCompositorEndedMidRunEndsItWith129AndItsLineEveryTime) {
    std::atomic<int> next{0};
    std::mutex noted;
    std::vector<testing::AssertionResult> failures;
    std::chrono::milliseconds slowest{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < CompositorWorkers; ++worker) {
        workers.emplace_back([&] {
            XServer server;
            std::string why;
            bool started = server.Start("1280x1024x24", why);
            for (int trial; (trial = next++) < CompositorTrials;) {
                CompositorTrial result = started
                                             ? EndTheCompositor(trial, server)
                                             : CompositorTrial{testing::AssertionFailure() << why};
                std::lock_guard<std::mutex> lock(noted);
                slowest = std::max(slowest, result.took);
                if (!result.ended) {
                    failures.push_back(result.ended);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const testing::AssertionResult& failure : failures) {
        ADD_FAILURE() << failure.message();
    }
    EXPECT_EQ(failures.size(), 0u) << "of " << CompositorTrials << " trials";
    std::cout << CompositorTrials << " trials, " << failures.size() << " failed; the slowest end "
              << slowest.count() << " ms after weston's\n";
}

// SDL_VIDEODRIVER=wayland where no compositor can be reached: the
// program's own line says why, also where the terminal draws instead, and
// none of libwayland's.
TEST(Wayland, AskedForWithNoCompositorToReachSaysWhyInItsOwnWords) {
    struct Unreachable {
        const char* name;
        std::string environment;
        std::string display, why;
    };
    // env's unsettings first: after an assignment, a -u would be the command.
    const Unreachable cases[] = {
        {"no runtime folder",
         "-u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR SDL_VIDEODRIVER=wayland DISPLAY=" +
             WaylandDesktop::xName,
         "wayland-0", "XDG_RUNTIME_DIR is unset"},
        {"no compositor there",
         "-u DISPLAY SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=nobody-" + std::to_string(getpid()) +
             " XDG_RUNTIME_DIR=" + WaylandDesktop::runtime.string(),
         "nobody-" + std::to_string(getpid()), "wayland not available"},
    };
    fs::path errors = WaylandDesktop::runtime / "unreachable.txt";
    for (const Unreachable& c : cases) {
        SCOPED_TRACE(c.name);
        std::string opened = "the display " + c.display + " could not be opened (" + c.why + ")";
        {
            TmuxSession program = StartInTmux(" 2>" + errors.string(), c.environment);
            ASSERT_TRUE(Eventually("the picture in the terminal", [&] {
                return AWholeFrame(ParseCapture(program.Capture()), 100, 30);
            })) << ReadFile(errors);
            program.Tmux("send-keys -t run a");
            EXPECT_EQ(program.WaitForExit(), 0);
            EXPECT_EQ(ReadFile(errors),
                      "duskhorizon: " + opened + "; drawing in the terminal instead\n");
        }
        {
            TmuxSession program =
                StartInTmux(" </dev/null >/dev/null 2>" + errors.string(), c.environment);
            EXPECT_EQ(program.WaitForExit(), 1);
            EXPECT_EQ(ReadFile(errors), "duskhorizon: no display: " + opened +
                                            " and standard output is not a terminal; run it in "
                                            "a terminal of at least 40 x 15 or on a desktop\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();  // an X server a worker, each on its own thread
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new WaylandDesktop);
    return RUN_ALL_TESTS();
}
