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
#include "platform/codepage437.h"
#include "platform/terminal_console.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// The program in a tmux pane of 100 x 30 cells, its exit code and the
// terminal's settings before and after written to files.
class ProgramInTmux {
  public:
    ProgramInTmux() {
        folder_ = fs::temp_directory_path() / ("duskhorizon-desktop-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        socket_ = "duskhorizon-test-" + std::to_string(getpid());
        std::string script = "stty -g >" + Path("before") + "; DISPLAY=" + Desktop::name + " " +
                             DUSKHORIZON_PROGRAM + "; echo $? >" + Path("exit") + "; stty -g >" +
                             Path("after") + "; sleep 600";
        Tmux("new-session -d -s run -x 100 -y 30 " + Quote(script));
    }
    ~ProgramInTmux() {
        Tmux("kill-server");
        fs::remove_all(folder_);
    }
    std::string Tmux(const std::string& arguments) {
        return Shell("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>&1");
    }
    std::string Path(const std::string& name) { return (folder_ / name).string(); }
    static std::string Quote(const std::string& text) { return "'" + text + "'"; }

    Window WaitForWindow() {
        for (int tries = 0; tries < 100; ++tries) {
            if (Window window = FindWindow(Desktop::display, DefaultRootWindow(Desktop::display),
                                           "Dusk Horizon")) {
                return window;
            }
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }
    // The exit code, or -1 when the program has not ended within `limit`.
    int WaitForExit(std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            std::string code = ReadFile(Path("exit"));
            if (!code.empty() && fs::exists(Path("after")) && !ReadFile(Path("after")).empty()) {
                return std::stoi(code);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }

  private:
    fs::path folder_;
    std::string socket_;
};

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

// One cell of the terminal as tmux shows it.
struct ShownCell {
    char32_t glyph = U' ';
    int foreground = -1;  // ANSI colour 0 to 15, -1 the terminal's default
    int background = -1;
};

// Reads `capture-pane -e -p` output: text with SGR sequences.
std::vector<std::vector<ShownCell>> ParseCapture(const std::string& capture) {
    std::vector<std::vector<ShownCell>> rows(1);
    int foreground = -1, background = -1;
    for (size_t i = 0; i < capture.size();) {
        unsigned char byte = static_cast<unsigned char>(capture[i]);
        if (byte == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = capture.find_first_of("ABCDEFGHJKSTfmsu", i + 2);
            if (end != std::string::npos && capture[end] == 'm') {
                std::stringstream parameters(capture.substr(i + 2, end - i - 2));
                std::string code;
                while (std::getline(parameters, code, ';')) {
                    int value = code.empty() ? 0 : std::stoi(code);
                    if (value == 0) {
                        foreground = background = -1;
                    } else if (value >= 30 && value <= 37) {
                        foreground = value - 30;
                    } else if (value >= 90 && value <= 97) {
                        foreground = value - 90 + 8;
                    } else if (value == 39) {
                        foreground = -1;
                    } else if (value >= 40 && value <= 47) {
                        background = value - 40;
                    } else if (value == 49) {
                        background = -1;
                    }
                }
            }
            i = end == std::string::npos ? capture.size() : end + 1;
            continue;
        }
        if (byte == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        int length = byte < 0x80 ? 1 : byte >> 5 == 6 ? 2 : byte >> 4 == 14 ? 3 : 4;
        char32_t glyph = length == 1 ? byte : byte & (0x3F >> length);
        for (int k = 1; k < length && i + k < capture.size(); ++k) {
            glyph = (glyph << 6) | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
        }
        rows.back().push_back({glyph, foreground, background});
        i += length;
    }
    return rows;
}

// What a farewell cell should look like on a terminal whose default colours
// are the console's starting light grey on black.
ShownCell ExpectedCell(int row, int column) {
    uint8_t glyph = FarewellScreen[2 * (row * 80 + column)];
    uint8_t attribute = FarewellScreen[2 * (row * 80 + column) + 1];
    int foreground = attribute & 15;
    int background = (attribute >> 4) & 7;
    return {Cp437ToUnicode(glyph),
            foreground == 7 ? -1 : AnsiColour(foreground) + (foreground >= 8 ? 8 : 0),
            background == 0 ? -1 : AnsiColour(background)};
}

TEST(Desktop, ShowsTheTitleAtFourByThreeThenLeavesTheFarewellInTheTerminal) {
    ProgramInTmux program;
    Window window = program.WaitForWindow();
    ASSERT_NE(window, 0u) << "no window appeared";
    std::this_thread::sleep_for(700ms);  // some frames

    XWindowAttributes attributes;
    XGetWindowAttributes(Desktop::display, window, &attributes);
    EXPECT_EQ(attributes.width * 3, attributes.height * 4);
    XImage* image = XGetImage(Desktop::display, window, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);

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
            if (!uniform) {
                continue;
            }
            int px = static_cast<int>((x + 0.5) * attributes.width / 320);
            int py = static_cast<int>((y + 0.5) * attributes.height / 200);
            uint32_t shown = static_cast<uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFF;
            ++checked;
            matching += Close(shown, Expected(colour));
        }
    }
    XDestroyImage(image);
    EXPECT_GT(checked, 2000);
    EXPECT_EQ(matching, checked);

    Shell("DISPLAY=" + Desktop::name + " xdotool key --window " + std::to_string(window) + " a");
    EXPECT_EQ(program.WaitForExit(6s), 0);

    std::vector<std::vector<ShownCell>> shown =
        ParseCapture(program.Tmux("capture-pane -e -p -t run"));
    ASSERT_GE(shown.size(), 16u);
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 80; ++column) {
            ShownCell want = ExpectedCell(row, column);
            ShownCell got =
                column < static_cast<int>(shown[row].size()) ? shown[row][column] : ShownCell{};
            ASSERT_EQ(got.glyph, want.glyph) << "row " << row << " column " << column;
            ASSERT_EQ(got.background, want.background) << "row " << row << " column " << column;
            if (want.glyph != U' ') {
                ASSERT_EQ(got.foreground, want.foreground) << "row " << row << " column " << column;
            }
        }
    }
    EXPECT_EQ(program.Tmux("display -p -t run '#{cursor_x},#{cursor_y}'"), "0,16\n");
    EXPECT_EQ(ReadFile(program.Path("before")), ReadFile(program.Path("after")));
}

TEST(Desktop, ClosingTheWindowIsACtrlBreak) {
    ProgramInTmux program;
    Window window = program.WaitForWindow();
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
    EXPECT_EQ(ReadFile(program.Path("before")), ReadFile(program.Path("after")));
    std::string capture = program.Tmux("capture-pane -e -p -t run");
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

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new Desktop);
    return RUN_ALL_TESTS();
}
