// The web machine's plain parts, natively: a browser's key presses as BIOS
// keystrokes, the canvas's size for the page's 4:3 box, and its colours.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/dac_colours.h"
#include "platform/web/web_canvas.h"
#include "platform/web/web_keys.h"

namespace {

struct KeyCase {
    BrowserKey key;
    KeyOutcome::Kind kind;
    int character;
    int scanCode;
    bool keptFromBrowser;
};

std::string Name(const BrowserKey& key) {
    return std::string(key.ctrl ? "Ctrl+" : "") + (key.alt ? "Alt+" : "") +
           (key.meta ? "Meta+" : "") + std::string(key.key) + " (" + std::string(key.code) + ")";
}

TEST(WebKeys, BrowserKeyPressesBecomeKeystrokesBreaksAndFullScreen) {
    const KeyCase cases[] = {
        {{"a", "KeyA"}, KeyOutcome::Keystroke, 'a', 0x1E, true},
        {{"A", "KeyA"}, KeyOutcome::Keystroke, 'A', 0x1E, true},
        {{" ", "Space"}, KeyOutcome::Keystroke, ' ', 0x39, true},
        {{"?", "Slash"}, KeyOutcome::Keystroke, '?', 0x35, true},
        {{"\u00e9", "Digit2"}, KeyOutcome::Keystroke, 130, 0, true},          // code page 437's é
        {{"@", "KeyQ", true, true}, KeyOutcome::Keystroke, '@', 0x03, true},  // AltGr
        {{"Enter", "Enter"}, KeyOutcome::Keystroke, 13, 0x1C, true},
        {{"Enter", "NumpadEnter"}, KeyOutcome::Keystroke, 13, 0x1C, true},
        {{"Escape", "Escape"}, KeyOutcome::Keystroke, 27, 0x01, true},
        {{"Tab", "Tab"}, KeyOutcome::Keystroke, 9, 0x0F, true},
        {{"ArrowLeft", "ArrowLeft"}, KeyOutcome::Keystroke, 0, 0x4B, true},
        {{"PageDown", "PageDown"}, KeyOutcome::Keystroke, 0, 0x51, true},
        {{"F5", "F5"}, KeyOutcome::Keystroke, 0, 0x3F, false},          // the browser still reloads
        {{"r", "KeyR", true}, KeyOutcome::Keystroke, 18, 0x13, false},  // Ctrl+R, likewise
        {{"Enter", "Enter", false, true}, KeyOutcome::FullScreenToggle, 0, 0, true},
        {{"c", "KeyC", true}, KeyOutcome::Break, 0, 0, true},
        {{"Cancel", "Pause", true}, KeyOutcome::Break, 0, 0, true},
        {{"Pause", "Pause", true}, KeyOutcome::Break, 0, 0, true},
        {{"Shift", "ShiftLeft"}, KeyOutcome::Nothing, 0, 0, false},
        {{"Control", "ControlLeft", true}, KeyOutcome::Nothing, 0, 0, false},
        {{"Dead", "BracketLeft"}, KeyOutcome::Nothing, 0, 0, false},
        {{"\u4e00", "KeyA"}, KeyOutcome::Nothing, 0, 0, false},  // not in code page 437
        {{"r", "KeyR", false, false, true}, KeyOutcome::Nothing, 0, 0, false},  // Meta+R
        {{"c", "KeyC", false, false, true}, KeyOutcome::Nothing, 0, 0, false},  // Meta+C copies
    };
    for (const KeyCase& c : cases) {
        KeyOutcome outcome = OutcomeOfKeyDown(c.key);
        EXPECT_EQ(outcome.kind, c.kind) << Name(c.key);
        EXPECT_EQ(outcome.keptFromBrowser, c.keptFromBrowser) << Name(c.key);
        if (c.kind == KeyOutcome::Keystroke) {
            EXPECT_EQ(outcome.keystroke.character, c.character) << Name(c.key);
            EXPECT_EQ(outcome.keystroke.scanCode, c.scanCode) << Name(c.key);
        }
    }
}

TEST(WebCanvas, OnePixelForEachScreenPixelExactlyFourByThree) {
    struct {
        double cssWidth, cssHeight, ratio;
        int width, height;
    } cases[] = {
        {960, 720, 1, 960, 720},     {600, 450, 2, 1200, 900},
        {800, 600, 1.25, 1000, 750}, {960.4, 720.3, 1, 960, 720},  // CSS's fractions
        {801, 600, 1, 800, 600},                                   // a box a pixel off 4:3
        {1000, 750, 1.1, 1100, 825}, {0, 0, 1, 4, 3},  // a page not laid out yet still draws
    };
    for (const auto& c : cases) {
        CanvasSize size = CanvasSizeFor(c.cssWidth, c.cssHeight, c.ratio);
        EXPECT_EQ(size.width, c.width) << c.cssWidth << "x" << c.cssHeight << " at " << c.ratio;
        EXPECT_EQ(size.height, c.height) << c.cssWidth << "x" << c.cssHeight << " at " << c.ratio;
        EXPECT_EQ(size.width * 3, size.height * 4);
    }
}

TEST(WebCanvas, ColoursAreOpaqueRedGreenBlueBytes) {
    const uint8_t dacEntry[3] = {63, 0, 42};
    uint32_t colour = CanvasColour(DacColour(dacEntry, 0));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&colour);
    EXPECT_EQ(bytes[0], 255);  // red
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 170);  // blue
    EXPECT_EQ(bytes[3], 255);  // opaque
    uint32_t text = CanvasColourOfXrgb(0x00FF5522);
    bytes = reinterpret_cast<const uint8_t*>(&text);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x55);
    EXPECT_EQ(bytes[2], 0x22);
    EXPECT_EQ(bytes[3], 0xFF);
}

}  // namespace
