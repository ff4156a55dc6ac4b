// The web machine's plain parts, natively: a browser's key presses as BIOS
// keystrokes, the canvas's size for the page's 4:3 box, and its colours.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/dac_colours.h"
#include "platform/web/web_canvas.h"
#include "platform/web/web_keys.h"

namespace {

// One row of the table below: a key press and everything OutcomeOfKeyDown must answer to it. The
// rows use designated initialisers, which C++ accepts only in declaration order, so moving a field
// here breaks them.
struct KeyCase {
    BrowserKey key;
    KeyOutcome::Kind kind;
    // Compared only in rows whose kind is Keystroke, so the others leave it out. A key without a
    // character has 0 and its scan code, as ArrowLeft's {0, 0x4B}.
    BiosKey keystroke{0, 0};  // character, scan code
    // Compared in every row, so leaving it out asserts that the browser does get the press, as
    // with F5 and F12.
    bool kept = false;        // from the browser
};

// The label of a failed row, such as "Ctrl+c (KeyC)". The first operand is made a std::string
// because two character pointers can't be joined with +.
std::string Name(const BrowserKey& key) {
    return std::string(key.ctrl ? "Ctrl+" : "") + (key.alt ? "Alt+" : "") +
           (key.meta ? "Meta+" : "") + std::string(key.key) + " (" + std::string(key.code) + ")";
}

using enum KeyOutcome::Kind;

// A bare third value in a key is Ctrl. The scan code goes with the character rather than the place
// pressed: "@" typed on KeyQ expects 0x03, the same key's code as "2", and "é" on Digit2 expects
// 0. With Ctrl a letter becomes its control character: r is 114, and 114 & 31 = 18.
const KeyCase KeyCases[] = {
    {.key = {"a", "KeyA"}, .kind = Keystroke, .keystroke = {'a', 0x1E}, .kept = true},
    {.key = {"A", "KeyA"}, .kind = Keystroke, .keystroke = {'A', 0x1E}, .kept = true},
    {.key = {" ", "Space"}, .kind = Keystroke, .keystroke = {' ', 0x39}, .kept = true},
    {.key = {"?", "Slash"}, .kind = Keystroke, .keystroke = {'?', 0x35}, .kept = true},
    // Code page 437's é.
    {.key = {"\u00e9", "Digit2"}, .kind = Keystroke, .keystroke = {130, 0}, .kept = true},
    // AltGr.
    {.key = {.key = "@", .code = "KeyQ", .ctrl = true, .alt = true},
     .kind = Keystroke,
     .keystroke = {'@', 0x03},
     .kept = true},
    {.key = {"Enter", "Enter"}, .kind = Keystroke, .keystroke = {13, 0x1C}, .kept = true},
    {.key = {"Enter", "NumpadEnter"}, .kind = Keystroke, .keystroke = {13, 0x1C}, .kept = true},
    {.key = {"Escape", "Escape"}, .kind = Keystroke, .keystroke = {27, 0x01}, .kept = true},
    {.key = {"Tab", "Tab"}, .kind = Keystroke, .keystroke = {9, 0x0F}, .kept = true},
    {.key = {"ArrowLeft", "ArrowLeft"}, .kind = Keystroke, .keystroke = {0, 0x4B}, .kept = true},
    {.key = {"PageDown", "PageDown"}, .kind = Keystroke, .keystroke = {0, 0x51}, .kept = true},
    {.key = {"F5", "F5"}, .kind = Keystroke, .keystroke = {0, 0x3F}},  // the browser still reloads
    {.key = {"r", "KeyR", true}, .kind = Keystroke, .keystroke = {18, 0x13}},  // Ctrl+R, likewise
    {.key = {.key = "Enter", .code = "Enter", .alt = true}, .kind = FullScreenToggle, .kept = true},
    {.key = {"c", "KeyC", true}, .kind = Break, .kept = true},
    {.key = {"Cancel", "Pause", true}, .kind = Break, .kept = true},
    {.key = {"Pause", "Pause", true}, .kind = Break, .kept = true},
    {.key = {"Pause", "Pause"}, .kind = Keystroke, .keystroke = PauseKey, .kept = true},
    {.key = {"F11", "F11"},
     .kind = FullScreenToggle,
     .kept = true},  // the page's, not the browser's
    {.key = {"F12", "F12"}, .kind = Keystroke, .keystroke = {0, 0x86}},  // the browser's tools
    {.key = {"Shift", "ShiftLeft"}, .kind = Nothing},
    {.key = {"Control", "ControlLeft", true}, .kind = Nothing},
    {.key = {"Dead", "BracketLeft"}, .kind = Nothing},
    {.key = {"\u4e00", "KeyA"}, .kind = Nothing},                          // not in code page 437
    {.key = {.key = "r", .code = "KeyR", .meta = true}, .kind = Nothing},  // Meta+R
    {.key = {.key = "c", .code = "KeyC", .meta = true}, .kind = Nothing},  // Meta+C copies
};

TEST(WebKeys, BrowserKeyPressesBecomeKeystrokesBreaksAndFullScreen) {
    for (const KeyCase& c : KeyCases) {
        KeyOutcome outcome = OutcomeOfKeyDown(c.key);
        // EXPECT rather than ASSERT, so that one wrong row doesn't hide the results of those after
        // it.
        EXPECT_EQ(outcome.kind, c.kind) << Name(c.key);
        EXPECT_EQ(outcome.keptFromBrowser, c.kept) << Name(c.key);
        if (c.kind == KeyOutcome::Keystroke) {
            EXPECT_EQ(outcome.keystroke.character, c.keystroke.character) << Name(c.key);
            EXPECT_EQ(outcome.keystroke.scanCode, c.keystroke.scanCode) << Name(c.key);
        }
    }
}

TEST(WebCanvas, OnePixelForEachScreenPixelExactlyFourByThree) {
    struct {
        // The box in CSS pixels, and how many screen pixels one of them spans.
        double cssWidth, cssHeight, ratio;
        // The expected canvas in screen pixels: 600 x 450 at ratio 2 gives 1200 x 900.
        int width, height;
    } cases[] = {
        {.cssWidth = 960, .cssHeight = 720, .ratio = 1, .width = 960, .height = 720},
        {.cssWidth = 600, .cssHeight = 450, .ratio = 2, .width = 1200, .height = 900},
        {.cssWidth = 800, .cssHeight = 600, .ratio = 1.25, .width = 1000, .height = 750},
        // CSS's fractions.
        {.cssWidth = 960.4, .cssHeight = 720.3, .ratio = 1, .width = 960, .height = 720},
        // A box a pixel off 4:3.
        {.cssWidth = 801, .cssHeight = 600, .ratio = 1, .width = 800, .height = 600},
        {.cssWidth = 1000, .cssHeight = 750, .ratio = 1.1, .width = 1100, .height = 825},
        // A page not laid out yet still draws.
        {.cssWidth = 0, .cssHeight = 0, .ratio = 1, .width = 4, .height = 3},
    };
    for (const auto& c : cases) {
        CanvasSize size = CanvasSizeFor(c.cssWidth, c.cssHeight, c.ratio);
        EXPECT_EQ(size.width, c.width) << c.cssWidth << "x" << c.cssHeight << " at " << c.ratio;
        EXPECT_EQ(size.height, c.height) << c.cssWidth << "x" << c.cssHeight << " at " << c.ratio;
        // Multiplied crosswise in whole numbers, so no rounding can hide a canvas slightly off:
        // 1000 * 3 = 750 * 4. It also holds for the smallest canvas, 4 x 3.
        EXPECT_EQ(size.width * 3, size.height * 4);
    }
}

TEST(WebCanvas, ColoursAreOpaqueRedGreenBlueBytes) {
    // DAC levels run from 0 to 63 and become 0 to 255: 63 gives 255, and 42 gives 42 * 255 / 63 =
    // 170.
    const uint8_t dacEntry[3] = {63, 0, 42};
    uint32_t colour = CanvasColour(DacColour(dacEntry, 0));
    // Read byte by byte because the order in memory is what counts; the integer's own value would
    // depend on the machine's byte order.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&colour);
    EXPECT_EQ(bytes[0], 255);  // red
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 170);  // blue
    EXPECT_EQ(bytes[3], 255);  // opaque
    // Here red starts in bits 16 to 23 and the top byte is 0, so the channels must change places
    // and the opacity be filled in. Three different levels make a swap of any two show.
    uint32_t text = CanvasColourOfXrgb(0x00FF5522);
    bytes = reinterpret_cast<const uint8_t*>(&text);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x55);
    EXPECT_EQ(bytes[2], 0x22);
    EXPECT_EQ(bytes[3], 0xFF);
}

}  // namespace
