// The desktop window: its key mapping, its scaling, and its refreshes (on
// SDL's dummy video driver, which needs no display).
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/scaler/screen_scaler.h"
#include "platform/window/sdl_keys.h"
#include "platform/window/window_machine.h"
#include "shown_frames.h"

namespace {

struct KeyCase {
    SDL_Keycode key;
    uint16_t modifiers;
    int character;  // -1: no keystroke
    int scanCode;
};

TEST(WindowKeys, KeyPressesBecomeBiosKeystrokes) {
    const KeyCase cases[] = {
        {.key = SDLK_RETURN, .modifiers = KMOD_NONE, .character = 13, .scanCode = 0x1C},
        {.key = SDLK_KP_ENTER, .modifiers = KMOD_NONE, .character = 13, .scanCode = 0x1C},
        {.key = SDLK_ESCAPE, .modifiers = KMOD_NONE, .character = 27, .scanCode = 0x01},
        {.key = SDLK_BACKSPACE, .modifiers = KMOD_NONE, .character = 8, .scanCode = 0x0E},
        {.key = SDLK_TAB, .modifiers = KMOD_NONE, .character = 9, .scanCode = 0x0F},
        {.key = SDLK_LEFT, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x4B},
        {.key = SDLK_RIGHT, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x4D},
        {.key = SDLK_UP, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x48},
        {.key = SDLK_DOWN, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x50},
        {.key = SDLK_HOME, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x47},
        {.key = SDLK_END, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x4F},
        {.key = SDLK_PAGEUP, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x49},
        {.key = SDLK_PAGEDOWN, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x51},
        {.key = SDLK_INSERT, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x52},
        {.key = SDLK_DELETE, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x53},
        {.key = SDLK_F1, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x3B},
        {.key = SDLK_F10, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x44},
        {.key = SDLK_F12, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x86},
        {.key = SDLK_a, .modifiers = KMOD_LCTRL, .character = 1, .scanCode = 0x1E},
        {.key = SDLK_z, .modifiers = KMOD_RCTRL, .character = 26, .scanCode = 0x2C},
        // Text keys come as text input, not as presses.
        {.key = SDLK_a, .modifiers = KMOD_NONE, .character = -1, .scanCode = 0},
        {.key = SDLK_SPACE, .modifiers = KMOD_NONE, .character = -1, .scanCode = 0},
        {.key = SDLK_1, .modifiers = KMOD_LSHIFT, .character = -1, .scanCode = 0},
        // Ctrl-Break and the full-screen toggle are never keystrokes.
        {.key = SDLK_c, .modifiers = KMOD_LCTRL, .character = -1, .scanCode = 0},
        {.key = SDLK_PAUSE, .modifiers = KMOD_RCTRL, .character = -1, .scanCode = 0},
        {.key = SDLK_RETURN, .modifiers = KMOD_LALT, .character = -1, .scanCode = 0},
        {.key = SDLK_F11, .modifiers = KMOD_NONE, .character = -1, .scanCode = 0},
        // The Pause key, which the platform takes as no keystroke.
        {.key = SDLK_PAUSE, .modifiers = KMOD_NONE, .character = 0, .scanCode = 0x45},
    };
    for (const KeyCase& c : cases) {
        std::optional<BiosKey> key = BiosKeyForKeyDown(c.key, c.modifiers);
        if (c.character < 0) {
            EXPECT_FALSE(key) << SDL_GetKeyName(c.key);
            continue;
        }
        ASSERT_TRUE(key) << SDL_GetKeyName(c.key);
        EXPECT_EQ(key->character, c.character) << SDL_GetKeyName(c.key);
        EXPECT_EQ(key->scanCode, c.scanCode) << SDL_GetKeyName(c.key);
    }
    EXPECT_TRUE(IsBreakKey(SDLK_c, KMOD_LCTRL));
    EXPECT_TRUE(IsBreakKey(SDLK_PAUSE, KMOD_LCTRL));
    EXPECT_FALSE(IsBreakKey(SDLK_c, KMOD_NONE));
    EXPECT_TRUE(IsFullScreenToggle(SDLK_RETURN, KMOD_RALT));
    EXPECT_FALSE(IsFullScreenToggle(SDLK_RETURN, KMOD_NONE));
    EXPECT_TRUE(IsFullScreenToggle(SDLK_F11, KMOD_NONE));
    for (SDL_Keycode key : {SDLK_PAUSE, SDLK_F12, SDLK_LSHIFT}) {
        EXPECT_FALSE(DismissesTheKeptScreen(key, KMOD_NONE)) << SDL_GetKeyName(key);
    }
    for (SDL_Keycode key : {SDLK_a, SDLK_RETURN, SDLK_F10}) {
        EXPECT_TRUE(DismissesTheKeptScreen(key, KMOD_NONE)) << SDL_GetKeyName(key);
    }
    for (SDL_Keycode modifier : {SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT, SDLK_RGUI, SDLK_CAPSLOCK}) {
        EXPECT_TRUE(IsModifierKey(modifier)) << SDL_GetKeyName(modifier);
    }
    for (SDL_Keycode key : {SDLK_a, SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE, SDLK_F1}) {
        EXPECT_FALSE(IsModifierKey(key)) << SDL_GetKeyName(key);
    }
}

TEST(WindowKeys, TypedTextBecomesKeystrokesWithTheirKeysScanCodes) {
    std::vector<BiosKey> keys = BiosKeysForText("aA!? \u00e9\u263a\u4e00");
    std::vector<std::pair<int, int>> got;
    for (const BiosKey& key : keys) {
        got.emplace_back(key.character, key.scanCode);
    }
    std::vector<std::pair<int, int>> expected = {{'a', 0x1E}, {'A', 0x1E}, {'!', 0x02}, {'?', 0x35},
                                                 {' ', 0x39}, {130, 0},    {1, 0}};
    EXPECT_EQ(got, expected);  // a character outside code page 437 gives nothing
}

TEST(ScreenScaler, TheLargestFourByThreeAreaIsCentred) {
    struct {
        int width, height;
        ScreenArea area;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},
        {1280, 720, {160, 0, 960, 720}},
        {800, 800, {0, 100, 800, 600}},
        {321, 240, {0, 0, 320, 240}},
    };
    for (const auto& c : cases) {
        ScreenArea area = FourByThreeArea(c.width, c.height);
        EXPECT_EQ(area.left, c.area.left) << c.width << "x" << c.height;
        EXPECT_EQ(area.top, c.area.top) << c.width << "x" << c.height;
        EXPECT_EQ(area.width, c.area.width) << c.width << "x" << c.height;
        EXPECT_EQ(area.height, c.area.height) << c.width << "x" << c.height;
    }
}

TEST(ScreenScaler, WholeMultiplesAreCrispAndSizesBetweenBlendOnlyAtSeams) {
    for (int factor : {1, 2, 3, 5}) {
        std::vector<AxisSample> samples = AxisSamples(320, 320 * factor);
        for (int j = 0; j < 320 * factor; ++j) {
            ASSERT_EQ(samples[j].first, j / factor);
            ASSERT_EQ(samples[j].weight, 0);
        }
    }
    // 200 rows to 720: every source row gets the same share, 3.6 output rows,
    // and an output row blends at most two neighbouring rows; never out of order.
    std::vector<AxisSample> rows = AxisSamples(200, 720);
    std::vector<double> share(200, 0);
    int previous = 0;
    for (const AxisSample& sample : rows) {
        ASSERT_GE(sample.first, previous);
        ASSERT_LE(sample.second, sample.first + 1);
        previous = sample.first;
        share[sample.first] += (256 - sample.weight) / 256.0;
        share[sample.second] += sample.weight / 256.0;
    }
    for (int row = 1; row < 199; ++row) {
        EXPECT_NEAR(share[row], 3.6, 0.25) << "row " << row;
    }
}

TEST(ScreenScaler, DrawsThePaletteColoursAndBlackAroundThem) {
    std::vector<uint8_t> screen(ScreenWidth * ScreenHeight, 1);
    screen[0] = 2;
    uint32_t palette[256] = {};
    palette[1] = 0x00FF0000;
    palette[2] = 0x0000FF00;
    ScreenScaler scaler;
    scaler.Resize(1280, 720);
    std::vector<uint32_t> out(1280 * 720, 0xDEADBEEF);
    scaler.Draw(screen.data(), palette, out.data(), 1280);
    EXPECT_EQ(out[0], 0u);  // letterbox
    EXPECT_EQ(out[159], 0u);
    EXPECT_EQ(out[160], 0x0000FF00u);  // the top left pixel, 3 wide
    EXPECT_EQ(out[162], 0x0000FF00u);
    EXPECT_EQ(out[163], 0x00FF0000u);
    EXPECT_EQ(out[1280 * 719 + 1119], 0x00FF0000u);
    EXPECT_EQ(out[1280 * 719 + 1120], 0u);
    std::set<uint32_t> colours(out.begin(), out.end());
    EXPECT_LE(colours.size(), 4u);  // black, red, green and the blend at their seam
}

// XRGB pixels scale as the same colours do through a palette.
TEST(ScreenScaler, AnXrgbScreenScalesAsTheSameIndexedOne) {
    std::vector<uint8_t> indexed(ScreenWidth * ScreenHeight);
    std::vector<uint32_t> xrgb(indexed.size());
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = static_cast<uint32_t>(i * 0x010305) & 0xFFFFFF;
    }
    for (size_t i = 0; i < indexed.size(); ++i) {
        indexed[i] = static_cast<uint8_t>(i * 7 + i / 320);
        xrgb[i] = palette[indexed[i]];
    }
    for (auto [width, height] : {std::pair{960, 720}, {640, 480}, {1000, 500}, {333, 251}}) {
        ScreenScaler scaler;
        scaler.Resize(width, height);
        std::vector<uint32_t> fromIndexed(static_cast<size_t>(width * height), 1);
        std::vector<uint32_t> fromXrgb(fromIndexed.size(), 2);
        scaler.Draw(indexed.data(), palette, fromIndexed.data(), width);
        scaler.Draw(xrgb.data(), fromXrgb.data(), width);
        EXPECT_EQ(fromIndexed, fromXrgb) << width << "x" << height;
    }
}

// Text mode's 720 x 400 fills the same 4:3 area as mode 13h, twice as wide
// and crisp across at 1440 pixels.
TEST(ScreenScaler, TheTextScreenFillsTheFourByThreeArea) {
    constexpr int Width = 720, Height = 400;
    std::vector<uint32_t> text(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            text[y * Width + x] = static_cast<uint32_t>(x % 2 ? 0xFFFFFF : 0x0000AA);
        }
    }
    ScreenScaler scaler(Width, Height);
    scaler.Resize(1600, 1080);
    EXPECT_EQ(scaler.area.left, 80);
    EXPECT_EQ(scaler.area.width, 1440);
    EXPECT_EQ(scaler.area.height, 1080);
    std::vector<uint32_t> out(1600 * 1080, 0xDEADBEEF);
    scaler.Draw(text.data(), out.data(), 1600);
    for (int y : {0, 517, 1079}) {
        const uint32_t* row = out.data() + y * 1600;
        EXPECT_EQ(row[79], 0u) << y;
        EXPECT_EQ(row[1520], 0u) << y;
        for (int x = 0; x < 1440; ++x) {
            ASSERT_EQ(row[80 + x], x / 2 % 2 ? 0xFFFFFFu : 0x0000AAu) << x << ", " << y;
        }
    }
}

void PressA() {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.text[0] = 'a';
    SDL_PushEvent(&event);
}

// Standard output into a file while it lives, as when a desktop's menu
// starts the program: the console is no terminal.
class OutputToFile {
  public:
    OutputToFile()
        : path_(std::filesystem::temp_directory_path() /
                ("duskhorizon-window-" + std::to_string(getpid()))) {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        close(file);
    }
    ~OutputToFile() {
        Restore();
        std::filesystem::remove(path_);
    }
    // Standard output back as it was, and what went to the file.
    std::string Written() {
        Restore();
        std::ifstream in(path_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    void Restore() {
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

    std::filesystem::path path_;
    int saved_ = -1;
};

void PressKey(SDL_Keycode key, uint16_t modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

bool FullScreen() {
    for (Uint32 id = 1; id < 16; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) {
            return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        }
    }
    return false;
}

// A run on SDL's dummy video driver. Once the run has ended and its text
// screen is kept: Alt alone, then Alt+Enter, which must not end it; once
// the window is full screen (or in a while), a key.
struct KeptScreenWatcher : RefreshWatcher {
    KeptScreenWatcher() : RefreshWatcher(PressA) {}
    void TextScreenKept() override { kept = true; }
    void FrameDrawn(double drawMilliseconds, long bytes, bool wholeScreen) override {
        RefreshWatcher::FrameDrawn(drawMilliseconds, bytes, wholeScreen);
        if (!kept || keyPressed) {
            return;
        }
        if (++refreshesWhileKept == 1) {
            PressKey(SDLK_LALT, KMOD_LALT);
            PressKey(SDLK_RETURN, KMOD_LALT);
        } else if ((fullScreen = FullScreen()) || refreshesWhileKept == 50) {
            PressA();
            keyPressed = true;
        }
    }

    int Run(int32_t poolBytes) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::unique_ptr<Machine> machine = MakeWindowMachine(this);
        return RunProgram(*machine, poolBytes, MainRoutine);
    }

    bool kept = false;
    int refreshesWhileKept = 0;
    bool fullScreen = false;
    bool keyPressed = false;
};

// Every refresh the window draws for a whole-screen write shows one whole
// frame: its pixels with its own pulse and fade colours, as the same run
// on the headless machine has them. The farewell then stays in the window
// until a key (Alt+Enter is none), the console being a file, which gets it
// as plain text.
TEST(WindowRefresh, EachRefreshShowsOneWholeFrameInItsOwnColours) {
    KeptScreenWatcher watcher;
    OutputToFile output;
    EXPECT_EQ(watcher.Run(ShippedPoolBytes), 0);
    EXPECT_TRUE(watcher.kept);
    EXPECT_TRUE(watcher.fullScreen);
    EXPECT_NE(output.Written().find("\u25A0 art and code: the Dusk Horizon authors\n"),
              std::string::npos);

    std::string failure;
    int matched = FramesShownWhole(watcher, failure);
    EXPECT_EQ(failure, "");
    // The window misses no refresh: every frame but the last, which the
    // hold shows, was drawn for the write that replaced it.
    EXPECT_EQ(matched, static_cast<int>(HeadlessFrames(KeyAfterFrame + 1).size()) - 1);
}

// A refusal at start-up, in text mode from the start: the window opens for
// it and keeps it until a key (Alt+Enter is none); the file gets the message.
TEST(WindowText, ARefusalAtStartUpStaysInTheWindowUntilAKey) {
    KeptScreenWatcher watcher;
    OutputToFile output;
    EXPECT_EQ(watcher.Run(RequiredMemory - 5000), 1);
    EXPECT_TRUE(watcher.kept);
    EXPECT_TRUE(watcher.fullScreen);
    EXPECT_EQ(output.Written(), "\u25A0 (4K) of additional memory REQUIRED\n");
}

}  // namespace
