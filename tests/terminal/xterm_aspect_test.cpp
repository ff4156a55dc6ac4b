// The real program in xterm (an Xvfb of its own, the program with no display
// so that it draws in the terminal): the picture shows at 4:3 on the
// screen whatever the shape of the font's cells, where xterm tells the size
// of its cells with its size and where it tells it only when asked; at twice
// as tall as wide where it tells nothing. As a VT340, xterm draws sixel
// images: then the title's own pixels are on the screen, every one of the
// 320 x 200. Measured from the screen's pixels.
// Run by .ci/run (needs Xvfb, xterm and xdotool).
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/program.h"
#include "artwork/artwork.h"
#include "artwork/run_coding.h"
#include "platform/bare_terminal/terminal_picture.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string selfPath;

// An X server of our own for the whole suite, on a display it picks itself.
class XServer : public testing::Environment {
  public:
    void SetUp() override {
        int numberPipe[2];
        ASSERT_EQ(pipe(numberPipe), 0);
        server_ = fork();
        if (server_ == 0) {
            // Gone with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(numberPipe[0]);
            int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            std::string fd = std::to_string(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        std::string number;
        char c;
        while (read(numberPipe[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(numberPipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        name = ":" + number;
        display = XOpenDisplay(name.c_str());
        ASSERT_NE(display, nullptr) << "no connection to Xvfb at " << name;
        // A window can go between finding it and asking about it (xterm's
        // own, while it starts): the question then fails, harmlessly.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (display) {
            XCloseDisplay(display);
        }
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    static inline Display* display = nullptr;
    static inline std::string name;

  private:
    pid_t server_ = -1;
};

Window FindWindow(Window under, const std::string& title) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(XServer::display, under, &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(XServer::display, children[i], &name) && name) {
            found = title == name ? children[i] : 0;
            XFree(name);
        }
        if (!found) {
            found = FindWindow(children[i], title);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// The screen of a window: its size and its pixels as 0xRRGGBB.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void Save(const fs::path& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6 " << width << " " << height << " 255\n";
        for (uint32_t pixel : pixels) {
            out.put(static_cast<char>(pixel >> 16)).put(static_cast<char>(pixel >> 8));
            out.put(static_cast<char>(pixel));
        }
    }
};

Shot TakeShot(Window window) {
    Shot shot;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(XServer::display, window, &attributes)) {
        return shot;
    }
    XImage* image = XGetImage(XServer::display, window, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image) {
        return shot;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            shot.pixels[static_cast<size_t>(y) * shot.width + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return shot;
}

// Where the screen is not black. Outside its area the picture is black
// cells; inside, the cloud bands reach its left and right edges in every
// frame, and come to within a few of its 200 rows of the top and the bottom.
struct Extent {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom just past it
    bool operator==(const Extent&) const = default;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

Extent NonBlack(const Shot& shot) {
    Extent extent{shot.width, shot.height, 0, 0};
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.At(x, y) != 0) {
                extent.left = std::min(extent.left, x);
                extent.right = std::max(extent.right, x + 1);
                extent.top = std::min(extent.top, y);
                extent.bottom = std::max(extent.bottom, y + 1);
            }
        }
    }
    return extent.right == 0 ? Extent{} : extent;
}

std::string Text(const Extent& extent) {
    return std::to_string(extent.Width()) + "x" + std::to_string(extent.Height()) + " at " +
           std::to_string(extent.left) + "," + std::to_string(extent.top);
}

struct Case {
    const char* name;
    const char* font;  // an Xft pattern
    int columns, rows;
    bool pixelsCleared = false;  // the program started with no pixel size in the terminal's size
    bool answersWhenAsked = false;
    bool defaultShape = false;  // what the picture should show: twice as tall as wide, not 4:3
    int resizedColumns = 0, resizedRows = 0;  // 0: not resized
    bool vt340 = false;                       // xterm as a VT340, which draws sixel images
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The cells of these fonts are nowhere near twice as tall as wide, so a
// picture drawn on that guess shows far from 4:3. Each terminal is wider
// than 4:3, so the picture is as tall as the window.
constexpr char WideCells[] = "DejaVu Sans Mono:pixelsize=12:matrix=1.4 0 0 1";  // 9 x 15
constexpr char TallCells[] = "DejaVu Sans Mono:pixelsize=12:matrix=0.7 0 0 1";  // 4 x 15

const Case Cases[] = {
    {.name = "WideCellsToldWithTheSize",
     .font = WideCells,
     .columns = 120,
     .rows = 40,
     .resizedColumns = 130,
     .resizedRows = 30},
    {.name = "TallCellsToldWithTheSize", .font = TallCells, .columns = 250, .rows = 40},
    {.name = "WideCellsToldWhenAsked",
     .font = WideCells,
     .columns = 120,
     .rows = 40,
     .pixelsCleared = true,
     .answersWhenAsked = true},
    {.name = "NothingToldTwiceAsTallAsWide",
     .font = WideCells,
     .columns = 120,
     .rows = 40,
     .pixelsCleared = true,
     .defaultShape = true},
    {.name = "SixelImageOfEveryPixel",
     .font = "DejaVu Sans Mono:pixelsize=12",
     .columns = 160,
     .rows = 45,
     .vt340 = true},
};

class XtermAspect : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/duskhorizon-xterm-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        title_ = std::string("duskhorizon-xterm-") + GetParam().name;
    }
    void TearDown() override {
        if (xterm_ > 0) {
            if (waitpid(xterm_, nullptr, WNOHANG) == 0) {
                kill(xterm_, SIGTERM);
                waitpid(xterm_, nullptr, 0);
            }
        }
        if (!HasFailure()) {
            fs::remove_all(folder_);
        }
    }

    void StartXterm() {
        const Case& c = GetParam();
        std::ofstream(folder_ / "run.sh")
            << "exec env -u DISPLAY -u COLORTERM "
            << (c.pixelsCleared ? "'" + selfPath + "' --without-pixel-size " : "") << "'"
            << DUSKHORIZON_PROGRAM << "'\n";
        std::string geometry = std::to_string(c.columns) + "x" + std::to_string(c.rows) + "+0+0";
        std::string windowOps =
            std::string("*allowWindowOps: ") + (c.answersWhenAsked ? "true" : "false");
        std::string script = "sh '" + (folder_ / "run.sh").string() + "'; echo $? >'" +
                             (folder_ / "exit").string() + "'";
        xterm_ = fork();
        if (xterm_ == 0) {
            setenv("DISPLAY", XServer::name.c_str(), 1);
            int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            execlp("xterm", "xterm", "-ti", c.vt340 ? "vt340" : "vt420", "-T", title_.c_str(),
                   "-geometry", geometry.c_str(), "-b", "0", "-bg", "black", "-fg", "white", "-u8",
                   "-fa", c.font, "-xrm", windowOps.c_str(), "-e", "sh", "-c", script.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(xterm_, 0);
    }

    Window WaitForWindow() {
        for (auto end = Clock::now() + 10s; Clock::now() < end;) {
            Window window = FindWindow(DefaultRootWindow(XServer::display), title_);
            XWindowAttributes attributes;
            if (window && XGetWindowAttributes(XServer::display, window, &attributes) &&
                attributes.map_state == IsViewable) {
                return window;
            }
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    // What is wrong with the picture at `picture` in a window of `columns` x
    // `rows` cells of `cellWidth` x `cellHeight` pixels: it should be 4:3 (or
    // 8:3 cells where the default shape is meant), as tall as the window and
    // centred across it. Nothing when all is right.
    std::string Fault(const Extent& picture, int columns, int rows, int cellWidth,
                      int cellHeight) const {
        int width = columns * cellWidth;
        int height = rows * cellHeight;
        double wanted = GetParam().defaultShape ? 8.0 / 3 * rows * cellWidth : 4.0 / 3 * height;
        std::string fault;
        // Half a column from rounding the area, one sample blurred at each edge.
        if (std::abs(picture.Width() - wanted) > 1.5 * cellWidth) {
            fault += " not " + std::to_string(std::lround(wanted)) + " pixels wide;";
        }
        if (std::abs(picture.left - (width - picture.right)) > 2 * cellWidth) {
            fault += " not centred;";
        }
        // The picture's last rows may be the sky's black under the lowest
        // clouds (a tenth of it, at most), and a sixel image stops above the
        // screen's last row.
        if (picture.top >= height / 20 || picture.bottom <= height - height / 10) {
            fault += " not as tall as the window;";
        }
        return fault;
    }

    // Waits for the picture to be right on two screens running (a resize
    // takes the program a moment to follow), then reports it.
    void ExpectPicture(Window window, int columns, int rows) {
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(XServer::display, window, &attributes));
        // With no border, the window is the text area.
        int cellWidth = attributes.width / columns;
        int cellHeight = attributes.height / rows;
        ASSERT_EQ(attributes.width, cellWidth * columns);
        ASSERT_EQ(attributes.height, cellHeight * rows);

        Shot shot;
        Extent picture, last;
        std::string fault = " no screen";
        for (auto end = Clock::now() + 15s; Clock::now() < end;) {
            shot = TakeShot(window);
            picture = NonBlack(shot);
            fault = shot.width == attributes.width && shot.height == attributes.height
                        ? Fault(picture, columns, rows, cellWidth, cellHeight)
                        : " a screen of another size;";
            if (fault.empty() && picture == last) {
                break;
            }
            last = fault.empty() ? picture : Extent{};
            std::this_thread::sleep_for(100ms);
        }
        std::string saved =
            (folder_ / (std::to_string(columns) + "x" + std::to_string(rows) + ".ppm")).string();
        shot.Save(saved);
        std::printf("    %s: cells %dx%d, window %dx%d, picture %s: %.3f:1\n", GetParam().name,
                    cellWidth, cellHeight, attributes.width, attributes.height,
                    Text(picture).c_str(), picture.Width() / double(attributes.height));
        EXPECT_EQ(fault, "") << "the picture " << Text(picture) << ", screen in " << saved;
        cellWidth_ = cellWidth;
        cellHeight_ = cellHeight;
    }

    // The title's pixels (its shapes, not the clouds under it, nor the one
    // colour that pulses) as the program draws them, against the screen: the
    // share of them right on it, each screen pixel taken back to the pixel of
    // the 320 x 200 it shows.
    double TitlePixelsRight(Window window, int columns, int rows) {
        static const auto frame = [] {
            std::pair<std::vector<uint8_t>, std::vector<uint8_t>> first;
            HeadlessScript script;
            script.framesMax = 1;
            script.observer = [&](const DisplayEvent& event) {
                if (event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen &&
                    first.first.empty()) {
                    first = {{GraphicsMemoryView(), GraphicsMemoryView() + GraphicsMemoryBytes},
                             {DacView(), DacView() + DacBytes}};
                }
            };
            RunHeadless(script, MainRoutine);
            return first;
        }();
        static const std::vector<uint8_t> title = [] {
            std::vector<uint8_t> pixels(ScreenWidth * ScreenHeight);
            DecodeRuns(PictureRuns, PictureRunCount, pixels.data());
            return pixels;
        }();
        CellArea area = PictureArea(columns, rows, {cellWidth_, cellHeight_});
        int left = area.left * cellWidth_, top = area.top * cellHeight_;
        int width = area.columns * cellWidth_, height = area.rows * cellHeight_;
        if (area.top + area.rows == rows) {
            // Above the screen's last row, in whole bands of six rows, or the
            // screen would scroll.
            height = (area.rows - 1) * cellHeight_;
            height -= height % 6;
        }
        Shot shot = TakeShot(window);
        long checked = 0, right = 0;
        for (int y = 0; y < height && top + y < shot.height; ++y) {
            for (int x = 0; x < width && left + x < shot.width; ++x) {
                int source = (y * ScreenHeight / height) * ScreenWidth + x * ScreenWidth / width;
                uint8_t colour = frame.first[source];
                if (title[source] == 0 || colour == 8) {
                    continue;
                }
                uint32_t shown = shot.At(left + x, top + y);
                bool near = true;
                for (int channel = 0; channel < 3; ++channel) {
                    int wanted = frame.second[3 * colour + channel] * 255 / 63;
                    int got = static_cast<int>(shown >> (16 - 8 * channel) & 0xFF);
                    near = near && std::abs(wanted - got) <= 4;
                }
                ++checked;
                right += near;
            }
        }
        std::printf("    %s: %ld of %ld title pixels right\n", GetParam().name, right, checked);
        return checked ? static_cast<double>(right) / checked : 0;
    }

    std::string ExitCode() {
        std::ifstream in(folder_ / "exit");
        std::string code;
        std::getline(in, code);
        return code;
    }

    fs::path folder_;
    std::string title_;
    pid_t xterm_ = -1;
    int cellWidth_ = 0, cellHeight_ = 0;
};

TEST_P(XtermAspect, ThePictureShowsAtItsShapeOnTheScreenAndAKeyEndsTheRun) {
    const Case& c = GetParam();
    StartXterm();
    Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << "no xterm window";
    ASSERT_NO_FATAL_FAILURE(ExpectPicture(window, c.columns, c.rows));

    if (c.resizedColumns > 0) {
        // xterm gives the program the new size, pixels and all: it fits the
        // picture to the new cells.
        XResizeWindow(XServer::display, window, c.resizedColumns * cellWidth_,
                      c.resizedRows * cellHeight_);
        XSync(XServer::display, False);
        ASSERT_NO_FATAL_FAILURE(ExpectPicture(window, c.resizedColumns, c.resizedRows));
    }

    if (c.vt340) {
        double right = 0;
        for (auto end = Clock::now() + 15s; Clock::now() < end && right < 0.95;) {
            right = TitlePixelsRight(window, c.columns, c.rows);
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_GE(right, 0.95) << "of the title's pixels right on the screen";
    }

    // Whatever the terminal answered was no key: the program still runs,
    // and the first key typed ends it.
    ASSERT_EQ(waitpid(xterm_, nullptr, WNOHANG), 0) << "xterm has gone";
    EXPECT_EQ(ExitCode(), "");
    std::string typeA = "DISPLAY=" + XServer::name + " xdotool mousemove 20 20 key a";
    ASSERT_EQ(std::system(typeA.c_str()), 0);
    for (auto end = Clock::now() + 10s; Clock::now() < end && ExitCode().empty();) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(ExitCode(), "0");
}

INSTANTIATE_TEST_SUITE_P(Fonts, XtermAspect, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The program as a terminal that keeps its pixel size to itself would start
// it: the size without pixels, then the program in this process.
int StartWithoutPixelSize(char** program) {
    winsize size{};
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) {
        size.ws_xpixel = 0;
        size.ws_ypixel = 0;
        ioctl(STDIN_FILENO, TIOCSWINSZ, &size);
    }
    execv(program[0], program);
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--without-pixel-size") == 0) {
        return StartWithoutPixelSize(argv + 2);
    }
    selfPath = fs::canonical("/proc/self/exe").string();
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new XServer);
    return RUN_ALL_TESTS();
}
