// Text mode drawn as a VGA shows it, on a few hand-built cells: the glyph
// in its colours, the ninth column, the blink and the cursor.
#include "platform/text_screen/text_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t Black = 0x000000;
constexpr uint32_t Blue = 0x0000AA;
constexpr uint32_t LightGrey = 0xAAAAAA;
constexpr uint32_t LightRed = 0xFF5555;
constexpr uint32_t Yellow = 0xFFFF55;
constexpr uint32_t Brown = 0xAA5500;

// A wider buffer than the screen: the draw keeps to its pitch.
constexpr int Pitch = TextScreenWidth + 16;
constexpr uint32_t Untouched = 0xDEADBEEF;

struct TextScreen {
    TextScreen() {
        for (int i = 0; i < 80 * 25; ++i) {
            memory[2 * i] = ' ';
            memory[2 * i + 1] = 0x07;
        }
    }
    // column, row from 0
    void Put(int column, int row, uint8_t character, uint8_t attribute) {
        memory[2 * (row * 80 + column)] = character;
        memory[2 * (row * 80 + column) + 1] = attribute;
    }
    void Draw(uint64_t refresh, int cursorColumn = 0, int cursorRow = 0) {
        pixels.assign(static_cast<size_t>(Pitch) * TextScreenHeight, Untouched);
        DrawTextScreen(memory.data(), cursorColumn, cursorRow, refresh, pixels.data(), Pitch);
    }
    // Pixel x, scan line y of the cell at `column`, `row`.
    uint32_t At(int column, int row, int x, int y) const {
        return pixels[static_cast<size_t>((row * TextCellHeight + y) * Pitch + column * 9 + x)];
    }

    std::vector<uint8_t> memory = std::vector<uint8_t>(4000);
    std::vector<uint32_t> pixels;
};

TEST(TextScreen, AGlyphShowsInItsForegroundOnItsBackground) {
    TextScreen screen;
    screen.Put(10, 5, 'A', 0x1E);  // yellow on blue
    screen.Draw(0);
    // A's crossbar, scan line 7: seven pixels set, then the eighth and ninth clear.
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(screen.At(10, 5, x, 7), x < 7 ? Yellow : Blue) << x;
    }
    // Its apex, scan line 2: the one middle pixel.
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(screen.At(10, 5, x, 2), x == 3 ? Yellow : Blue) << x;
    }
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(screen.At(10, 5, 0, y), y >= 5 && y <= 11 ? Yellow : Blue) << y;
        EXPECT_EQ(screen.At(9, 5, 8, y), Black) << y;  // the blank cell beside it
        EXPECT_EQ(screen.At(11, 5, 0, y), Black) << y;
    }
    for (int y = 0; y < TextScreenHeight; ++y) {
        for (int x = 0; x < Pitch; ++x) {
            uint32_t pixel = screen.pixels[static_cast<size_t>(y * Pitch + x)];
            ASSERT_EQ(pixel == Untouched, x >= TextScreenWidth) << x << ", " << y;
        }
    }
}

struct NinthColumnCase {
    uint8_t character;
    int line;
    bool eighthSet;
    bool ninthSet;
};

TEST(TextScreen, OnlyLineDrawingCharactersRepeatTheirEighthColumnInTheNinth) {
    const NinthColumnCase cases[] = {
        // ─ joins its neighbour
        {.character = 0xC4, .line = 7, .eighthSet = true, .ninthSet = true},
        {.character = 0xC0, .line = 7, .eighthSet = true, .ninthSet = true},  // └
        {.character = 0xDB, .line = 0, .eighthSet = true, .ninthSet = true},  // █
        {.character = 0xDF, .line = 0, .eighthSet = true, .ninthSet = true},  // ▀, the farewell's
        // ▀'s bottom: nothing to repeat
        {.character = 0xDF, .line = 15, .eighthSet = false, .ninthSet = false},
        {.character = 'A', .line = 7, .eighthSet = false, .ninthSet = false},
        // ▓ is not a line-drawing character: a gap
        {.character = 0xB2, .line = 0, .eighthSet = true, .ninthSet = false},
        {.character = 0xB1, .line = 0, .eighthSet = true, .ninthSet = false},   // ▒
        {.character = 0xB3, .line = 0, .eighthSet = false, .ninthSet = false},  // │
    };
    for (const NinthColumnCase& c : cases) {
        TextScreen screen;
        screen.Put(0, 0, c.character, 0x6F);  // white on brown
        screen.Draw(0);
        EXPECT_EQ(screen.At(0, 0, 7, c.line) != Brown, c.eighthSet) << int{c.character};
        EXPECT_EQ(screen.At(0, 0, 8, c.line) != Brown, c.ninthSet) << int{c.character};
    }
}

TEST(TextScreen, BlinkingCharactersShowSixteenRefreshesThenHideSixteen) {
    TextScreen screen;
    screen.Put(0, 0, 0xDB, 0x8C);  // blinking light red on black
    screen.Put(1, 0, 0xDB, 0xF1);  // blinking blue on light grey: bit 7 is no bright background
    screen.Put(2, 0, 0xDB, 0x0C);  // light red, steady
    struct {
        uint64_t refresh;
        bool shown;
    } phases[] = {{0, true},   {15, true}, {16, false},
                  {31, false}, {32, true}, {1000 * 32 + 16, false}};
    for (const auto& phase : phases) {
        screen.Draw(phase.refresh);
        EXPECT_EQ(screen.At(0, 0, 3, 8), phase.shown ? LightRed : Black) << phase.refresh;
        EXPECT_EQ(screen.At(1, 0, 3, 8), phase.shown ? Blue : LightGrey) << phase.refresh;
        EXPECT_EQ(screen.At(2, 0, 3, 8), LightRed) << phase.refresh;
    }
}

TEST(TextScreen, TheCursorUnderlinesItsCellForEightRefreshesThenHidesForEight) {
    TextScreen screen;
    screen.Put(4, 2, ' ', 0x1E);  // yellow on blue: the cursor is yellow
    struct {
        uint64_t refresh;
        bool shown;
    } phases[] = {{0, true}, {7, true}, {8, false}, {15, false}, {16, true}, {24, false}};
    for (const auto& phase : phases) {
        screen.Draw(phase.refresh, 5, 3);
        for (int x = 0; x < 9; ++x) {
            for (int y = 0; y < 16; ++y) {
                bool underline = phase.shown && y >= 14;
                EXPECT_EQ(screen.At(4, 2, x, y), underline ? Yellow : Blue)
                    << phase.refresh << ": " << x << ", " << y;
            }
        }
    }
    // At the last cell too, inside the screen.
    screen.Put(79, 24, ' ', 0x0E);
    screen.Draw(0, 80, 25);
    EXPECT_EQ(screen.At(79, 24, 8, 15), Yellow);
}

TEST(TextScreen, ACursorOffTheScreenShowsNone) {
    TextScreen screen;
    screen.Put(0, 0, ' ', 0x0F);
    screen.Put(79, 24, ' ', 0x0F);
    screen.Draw(8, 1, 1);  // the cursor's hidden phase
    std::vector<uint32_t> none = screen.pixels;
    const int places[][2] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {-5, -5}, {81, 25}, {80, 26}};
    for (const auto& place : places) {
        screen.Draw(0, place[0], place[1]);
        EXPECT_EQ(screen.pixels, none) << place[0] << ", " << place[1];
    }
}

}  // namespace
