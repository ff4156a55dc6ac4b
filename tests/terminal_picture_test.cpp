// The terminal picture: where the 4:3 area sits, how cells sample the screen,
// and the bytes that bring the terminal up to date.
#include "platform/bare_terminal/terminal_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/core/platform.h"

namespace {

constexpr Rgb Black{0, 0, 0};
constexpr Rgb Red{255, 0, 0};
constexpr Rgb Blue{0, 0, 255};
constexpr Rgb White{255, 255, 255};

std::string AreaText(const CellArea& area) {
    return std::to_string(area.left) + "," + std::to_string(area.top) + " " +
           std::to_string(area.columns) + "x" + std::to_string(area.rows);
}

std::string RgbText(Rgb colour) {
    return std::to_string(colour.r) + "," + std::to_string(colour.g) + "," +
           std::to_string(colour.b);
}

// --- PictureArea ---------------------------------------------------------------

TEST(TerminalPictureTest, AreaForSomeSizes) {
    struct Case {
        int columns, rows;
        CellArea area;
    };
    const Case cases[] = {
        {160, 60, {0, 0, 160, 60}},    // exactly 4:3
        {80, 24, {8, 0, 64, 24}},      // rows limit: centred across
        {200, 50, {33, 0, 133, 50}},   // 133.3 columns rounded
        {160, 100, {0, 20, 160, 60}},  // columns limit: centred down
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AreaText(PictureArea(c.columns, c.rows)), AreaText(c.area))
            << c.columns << "x" << c.rows;
    }
}

TEST(TerminalPictureTest, AreaFitsIsCentredAndKeepsFourByThree) {
    for (int columns = 1; columns <= 240; ++columns) {
        for (int rows = 1; rows <= 90; ++rows) {
            CellArea area = PictureArea(columns, rows);
            SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows) + " -> " +
                         AreaText(area));
            ASSERT_LE(area.left + area.columns, columns);
            ASSERT_LE(area.top + area.rows, rows);
            // Centred: the margins on the two sides differ by at most one cell.
            ASSERT_LE(std::abs(columns - area.columns - 2 * area.left), 1);
            ASSERT_LE(std::abs(rows - area.rows - 2 * area.top), 1);
            if (area.rows == 0) {
                continue;
            }
            // Largest: it meets the terminal's edges one way or the other.
            ASSERT_TRUE(area.columns == columns || area.rows == rows);
            // 4:3 in square samples (columns x 2 rows), to within rounding.
            ASSERT_LE(std::abs(area.columns * 3 - area.rows * 8), 4);
        }
    }
}

// --- Render --------------------------------------------------------------------

struct Fixture {
    std::vector<uint8_t> screen = std::vector<uint8_t>(GraphicsMemoryBytes, 0);
    std::vector<uint8_t> dac = std::vector<uint8_t>(DacBytes, 0);

    void SetDac(int entry, uint8_t r, uint8_t g, uint8_t b) {
        dac[entry * 3] = r;
        dac[entry * 3 + 1] = g;
        dac[entry * 3 + 2] = b;
    }
    void FillRow(int y, uint8_t colour) {
        std::fill_n(screen.begin() + y * ScreenWidth, ScreenWidth, colour);
    }
    void FillColumn(int x, uint8_t colour) {
        for (int y = 0; y < ScreenHeight; ++y) {
            screen[y * ScreenWidth + x] = colour;
        }
    }
    std::vector<CellColours> Render(int columns, int rows) const {
        TerminalPicture picture;
        picture.Resize(columns, rows);
        std::vector<CellColours> cells;
        picture.Render(screen.data(), dac.data(), cells);
        return cells;
    }
};

bool Inside(const CellArea& area, int column, int row) {
    return column >= area.left && column < area.left + area.columns && row >= area.top &&
           row < area.top + area.rows;
}

TEST(TerminalPictureTest, OneColourFillsTheAreaAndLeavesTheRestBlack) {
    Fixture fixture;
    fixture.SetDac(5, 63, 0, 0);
    std::fill(fixture.screen.begin(), fixture.screen.end(), 5);
    const int sizes[][2] = {{160, 60}, {80, 24}, {200, 50}, {90, 60}, {700, 200}, {3, 1}};
    for (const auto& size : sizes) {
        std::vector<CellColours> cells = fixture.Render(size[0], size[1]);
        CellArea area = PictureArea(size[0], size[1]);
        ASSERT_EQ(cells.size(), static_cast<size_t>(size[0] * size[1]));
        for (int row = 0; row < size[1]; ++row) {
            for (int column = 0; column < size[0]; ++column) {
                const CellColours& cell = cells[row * size[0] + column];
                Rgb expected = Inside(area, column, row) ? Red : Black;
                ASSERT_EQ(RgbText(cell.top), RgbText(expected))
                    << size[0] << "x" << size[1] << " cell " << column << "," << row;
                ASSERT_EQ(RgbText(cell.bottom), RgbText(expected))
                    << size[0] << "x" << size[1] << " cell " << column << "," << row;
            }
        }
    }
}

TEST(TerminalPictureTest, SixBitLevelsBecomeEightBitPerChannel) {
    Fixture fixture;
    fixture.SetDac(0, 63, 32, 1);  // (v * 255 + 31) / 63
    std::vector<CellColours> cells = fixture.Render(160, 60);
    EXPECT_EQ(RgbText(cells[0].top), "255,130,4");
}

TEST(TerminalPictureTest, TopHalfIsTheUpperSample) {
    // At 160 x 60 a half cell is 5/3 of a screen row: rows 0 to 4 fill the
    // first three halves, so cell row 1 is red above and blue below.
    Fixture fixture;
    fixture.SetDac(1, 63, 0, 0);
    fixture.SetDac(2, 0, 0, 63);
    std::fill(fixture.screen.begin(), fixture.screen.end(), 2);
    for (int y = 0; y < 5; ++y) {
        fixture.FillRow(y, 1);
    }
    std::vector<CellColours> cells = fixture.Render(160, 60);
    EXPECT_EQ(RgbText(cells[0].top), RgbText(Red));
    EXPECT_EQ(RgbText(cells[0].bottom), RgbText(Red));
    EXPECT_EQ(RgbText(cells[160].top), RgbText(Red));
    EXPECT_EQ(RgbText(cells[160].bottom), RgbText(Blue));
}

TEST(TerminalPictureTest, AlternatingColumnsAverageToGrey) {
    Fixture fixture;
    fixture.SetDac(1, 63, 63, 63);
    for (int x = 0; x < ScreenWidth; x += 2) {
        fixture.FillColumn(x, 1);
    }
    std::vector<CellColours> cells = fixture.Render(160, 60);
    for (const CellColours& cell : cells) {
        ASSERT_EQ(RgbText(cell.top), "128,128,128");  // 127.5 rounded
        ASSERT_EQ(RgbText(cell.bottom), "128,128,128");
    }
}

TEST(TerminalPictureTest, PixelCutByASampleEdgeCountsByTheShareCovered) {
    Fixture fixture;
    fixture.SetDac(1, 63, 63, 63);
    // 160 x 60: half 0 covers row 0 and 2/3 of row 1.
    fixture.FillRow(1, 1);
    std::vector<CellColours> rows = fixture.Render(160, 60);
    EXPECT_EQ(rows[0].top.r, 102);    // 255 * 0.4
    EXPECT_EQ(rows[0].bottom.r, 51);  // the other 1/3 of row 1, of 5/3

    // 200 x 50: 133 columns, one 320/133 = 2.41 pixels wide; pixel 2 lies
    // 0.41 in the first and 0.59 in the second.
    Fixture columnFixture;
    columnFixture.SetDac(1, 63, 63, 63);
    columnFixture.FillColumn(2, 1);
    std::vector<CellColours> columns = columnFixture.Render(200, 50);
    EXPECT_EQ(columns[33].top.r, 43);  // 255 * 54 / 320
    EXPECT_EQ(columns[34].top.r, 63);  // 255 * 79 / 320
    EXPECT_EQ(columns[35].top.r, 0);
}

TEST(TerminalPictureTest, SamplesAverageToTheWholeScreen) {
    // Every sample covers an equal share of the screen, so the mean of the
    // samples is the mean of the screen whatever the size.
    Fixture fixture;
    for (int entry = 0; entry < DacEntries; ++entry) {
        fixture.SetDac(entry, entry & 63, (entry * 7) & 63, (entry >> 2) & 63);
    }
    std::mt19937 random(7);
    for (uint8_t& pixel : fixture.screen) {
        pixel = static_cast<uint8_t>(random());
    }
    double screenMean = 0;
    for (uint8_t pixel : fixture.screen) {
        screenMean += (fixture.dac[pixel * 3 + 1] * 255 + 31) / 63;
    }
    screenMean /= GraphicsMemoryBytes;
    const int sizes[][2] = {{160, 60}, {80, 24}, {200, 50}, {37, 19}, {700, 200}};
    for (const auto& size : sizes) {
        std::vector<CellColours> cells = fixture.Render(size[0], size[1]);
        CellArea area = PictureArea(size[0], size[1]);
        double sampleMean = 0;
        for (int row = area.top; row < area.top + area.rows; ++row) {
            for (int column = area.left; column < area.left + area.columns; ++column) {
                const CellColours& cell = cells[row * size[0] + column];
                sampleMean += cell.top.g + cell.bottom.g;
            }
        }
        sampleMean /= 2.0 * area.columns * area.rows;
        EXPECT_NEAR(sampleMean, screenMean, 0.5) << size[0] << "x" << size[1];
    }
}

// --- DrawChangedCells ----------------------------------------------------------

const std::string Glyph = "\u2580";

std::vector<CellColours> Cells(int count, CellColours colours) {
    return std::vector<CellColours>(static_cast<size_t>(count), colours);
}

TEST(TerminalPictureTest, NoChangeSendsNothing) {
    std::vector<CellColours> shown = Cells(20, {Red, Blue});
    EXPECT_EQ(DrawChangedCells(shown, shown, 5, 4, true), "");
}

TEST(TerminalPictureTest, OneChangedCellIsAMoveAColourAndAGlyph) {
    for (bool trueColour : {true, false}) {
        std::vector<CellColours> shown = Cells(20, {Black, Black});
        std::vector<CellColours> wanted = shown;
        wanted[2 * 5 + 3] = {Red, Blue};
        std::string colours =
            trueColour ? "\x1b[38;2;255;0;0;48;2;0;0;255m" : "\x1b[38;5;196;48;5;21m";
        EXPECT_EQ(DrawChangedCells(shown, wanted, 5, 4, trueColour), "\x1b[3;4H" + colours + Glyph);
        EXPECT_TRUE(shown == wanted);
    }
}

TEST(TerminalPictureTest, RunOfOneColourSetsItOnce) {
    std::vector<CellColours> shown = Cells(10, {Black, Black});
    std::vector<CellColours> wanted = shown;
    wanted[1] = wanted[2] = {Red, Blue};
    EXPECT_EQ(DrawChangedCells(shown, wanted, 5, 2, true),
              "\x1b[1;2H\x1b[38;2;255;0;0;48;2;0;0;255m" + Glyph + Glyph);
}

TEST(TerminalPictureTest, OnlyTheColourThatChangesIsSet) {
    std::vector<CellColours> shown = Cells(5, {Black, Black});
    std::vector<CellColours> wanted = shown;
    wanted[0] = {Red, Blue};
    wanted[1] = {White, Blue};
    wanted[2] = {White, Red};
    EXPECT_EQ(DrawChangedCells(shown, wanted, 5, 1, true),
              "\x1b[1;1H\x1b[38;2;255;0;0;48;2;0;0;255m" + Glyph + "\x1b[38;2;255;255;255m" +
                  Glyph + "\x1b[48;2;255;0;0m" + Glyph);
}

TEST(TerminalPictureTest, SkippedCellsAreJumpedOver) {
    std::vector<CellColours> shown = Cells(16, {Black, Black});
    std::vector<CellColours> wanted = shown;
    wanted[0] = wanted[3] = {Red, Red};  // same row: forward
    wanted[8 + 1] = {Red, Red};          // next row: a position
    EXPECT_EQ(DrawChangedCells(shown, wanted, 8, 2, false),
              "\x1b[1;1H\x1b[38;5;196;48;5;196m" + Glyph + "\x1b[2C" + Glyph + "\x1b[2;2H" + Glyph);
}

TEST(TerminalPictureTest, AfterTheLastColumnTheCursorIsPlacedAgain) {
    // The terminal holds the cursor at the edge waiting to wrap: the next
    // row's first cell needs a position, not a bare glyph.
    std::vector<CellColours> shown = Cells(6, {Black, Black});
    std::vector<CellColours> wanted = Cells(6, {Red, Red});
    EXPECT_EQ(DrawChangedCells(shown, wanted, 3, 2, false),
              "\x1b[1;1H\x1b[38;5;196;48;5;196m" + Glyph + Glyph + Glyph + "\x1b[2;1H" + Glyph +
                  Glyph + Glyph);
}

TEST(TerminalPictureTest, ShownOfAnotherSizeIsAllSent) {
    std::vector<CellColours> shown;
    std::vector<CellColours> wanted = Cells(2, {Black, Black});
    EXPECT_EQ(DrawChangedCells(shown, wanted, 2, 1, false),
              "\x1b[1;1H\x1b[38;5;16;48;5;16m" + Glyph + Glyph);
    EXPECT_TRUE(shown == wanted);
}

TEST(TerminalPictureTest, ColoursThatLookTheSameIn256AreSetOnce) {
    std::vector<CellColours> shown = Cells(2, {Black, Black});
    std::vector<CellColours> wanted = {{Red, Red}, {{250, 0, 0}, {250, 0, 0}}};
    EXPECT_EQ(DrawChangedCells(shown, wanted, 2, 1, false),
              "\x1b[1;1H\x1b[38;5;196;48;5;196m" + Glyph + Glyph);
}

// A terminal just able to follow DrawChangedCells: CUP, CUF, the colour SGRs
// and the glyph. It fails the test on anything else, and on a glyph or a move
// forward from the right edge (where terminals wait to wrap).
struct FakeTerminal {
    int columns, rows;
    std::vector<CellColours> cells;
    int row = -1, column = -1;
    long foreground = -1, background = -1;

    static int Number(const std::string& text, size_t& at) {
        int value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at++] - '0');
        }
        return value;
    }

    static Rgb Decode(long code) {
        return {static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 8),
                static_cast<uint8_t>(code)};
    }

    // One "38;2;r;g;b" or "38;5;n" from `at`, as 0xRRGGBB or n.
    static long Colour(const std::string& text, size_t& at) {
        at += 3;  // "38;" or "48;"
        int kind = Number(text, at);
        ++at;
        if (kind == 5) {
            return Number(text, at);
        }
        long r = Number(text, at);
        long g = Number(text, ++at);
        long b = Number(text, ++at);
        return (r << 16) | (g << 8) | b;
    }

    void Escape(const std::string& text, size_t& at) {
        at += 2;  // ESC [
        size_t start = at;
        while (at < text.size() && !(text[at] >= '@' && text[at] <= '~')) {
            ++at;
        }
        ASSERT_LT(at, text.size());
        char final = text[at++];
        std::string parameters = text.substr(start, at - 1 - start);
        size_t p = 0;
        if (final == 'H') {
            row = Number(parameters, p) - 1;
            column = Number(parameters, ++p) - 1;
        } else if (final == 'C') {
            ASSERT_GE(row, 0);
            ASSERT_LT(column, columns - 1);
            column += Number(parameters, p);
        } else if (final == 'm') {
            while (p < parameters.size()) {
                bool isForeground = parameters[p] == '3';
                long code = Colour(parameters, p);
                (isForeground ? foreground : background) = code;
                if (p < parameters.size()) {
                    ++p;  // ';'
                }
            }
        } else {
            FAIL() << "unexpected sequence ending " << final;
        }
    }

    void Apply(const std::string& text, bool trueColour) {
        for (size_t at = 0; at < text.size();) {
            if (text[at] == '\x1b') {
                Escape(text, at);
                continue;
            }
            ASSERT_EQ(text.compare(at, Glyph.size(), Glyph), 0) << "at byte " << at;
            ASSERT_GE(row, 0);
            ASSERT_LT(column, columns);
            ASSERT_GE(foreground, 0);
            ASSERT_GE(background, 0);
            CellColours& cell = cells[row * columns + column];
            cell.top =
                trueColour ? Decode(foreground) : Rgb{static_cast<uint8_t>(foreground), 0, 0};
            cell.bottom =
                trueColour ? Decode(background) : Rgb{static_cast<uint8_t>(background), 0, 0};
            ++column;
            at += Glyph.size();
        }
    }
};

// What a terminal in 256 colours shows for cells: the colour numbers.
std::vector<CellColours> AsShownIn256(const std::vector<CellColours>& cells) {
    std::vector<CellColours> shown;
    for (const CellColours& cell : cells) {
        shown.push_back({{static_cast<uint8_t>(Nearest256(cell.top)), 0, 0},
                         {static_cast<uint8_t>(Nearest256(cell.bottom)), 0, 0}});
    }
    return shown;
}

TEST(TerminalPictureTest, TerminalFollowingTheBytesShowsTheWantedCells) {
    const Rgb palette[] = {Black, Red, Blue, White, {10, 200, 30}};
    std::mt19937 random(11);
    for (bool trueColour : {true, false}) {
        const int columns = 13;
        const int rows = 7;
        std::vector<CellColours> shown = Cells(columns * rows, {Black, Black});
        FakeTerminal terminal{columns, rows, trueColour ? shown : AsShownIn256(shown)};
        for (int frame = 0; frame < 20; ++frame) {
            std::vector<CellColours> wanted = shown;
            for (CellColours& cell : wanted) {
                if (random() % 3 == 0) {
                    cell = {palette[random() % 5], palette[random() % 5]};
                }
            }
            std::string bytes = DrawChangedCells(shown, wanted, columns, rows, trueColour);
            terminal.Apply(bytes, trueColour);
            ASSERT_TRUE(shown == wanted);
            ASSERT_TRUE(terminal.cells == (trueColour ? wanted : AsShownIn256(wanted)))
                << "frame " << frame << (trueColour ? " true colour" : " 256 colours");
        }
    }
}

// --- Nearest256 ----------------------------------------------------------------

TEST(TerminalPictureTest, NearestStandardColours) {
    struct Case {
        Rgb colour;
        int index;
    };
    const Case cases[] = {
        {Red, 196},
        {Black, 16},
        {White, 231},
        {{128, 128, 128}, 244},
        {{0, 0, 255}, 21},
        {{8, 8, 8}, 232},
        {{238, 238, 238}, 255},
        {{95, 135, 175}, 67},
        {{100, 100, 100}, 241},
        {{255, 48, 0}, 202},
        {{255, 47, 0}, 196},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Nearest256(c.colour), c.index) << RgbText(c.colour);
    }
}

TEST(TerminalPictureTest, NearestIsNeverFartherThanAnyStandardColour) {
    // Every one of colours 16 to 255, searched the slow way.
    const int levels[] = {0, 95, 135, 175, 215, 255};
    std::vector<Rgb> standard;
    for (int r : levels) {
        for (int g : levels) {
            for (int b : levels) {
                standard.push_back(
                    {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
            }
        }
    }
    for (int k = 0; k < 24; ++k) {
        auto grey = static_cast<uint8_t>(8 + 10 * k);
        standard.push_back({grey, grey, grey});
    }
    auto distance = [](Rgb a, Rgb b) {
        return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    };
    for (int r = 0; r < 256; r += 5) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 5) {
                Rgb colour{static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                           static_cast<uint8_t>(b)};
                int best = distance(colour, standard[0]);
                for (Rgb candidate : standard) {
                    best = std::min(best, distance(colour, candidate));
                }
                int index = Nearest256(colour);
                ASSERT_GE(index, 16);
                ASSERT_LE(index, 255);
                ASSERT_EQ(distance(colour, standard[index - 16]), best) << RgbText(colour);
            }
        }
    }
}

}  // namespace

namespace {

TEST(TerminalPicture, KeepingToStandardColoursSendsOnlyCellsThatLookDifferent) {
    // (200, 10, 10) and (204, 12, 8) are both shown as standard colour 160.
    std::vector<CellColours> shown(2, CellColours{{200, 10, 10}, {0, 0, 0}});
    std::vector<CellColours> wanted = {CellColours{{204, 12, 8}, {0, 0, 0}},
                                       CellColours{{20, 200, 20}, {0, 0, 0}}};
    KeepToStandardColours(shown);
    KeepToStandardColours(wanted);
    EXPECT_EQ(shown[0], wanted[0]);
    EXPECT_EQ(wanted[0].top, StandardColour(160));
    EXPECT_EQ(wanted[1].top, (Rgb{0, 215, 0}));  // standard colour 40
    // A colour the terminal has already is kept as it is.
    std::vector<CellColours> exact = {CellColours{StandardColour(231), StandardColour(244)}};
    KeepToStandardColours(exact);
    EXPECT_EQ(exact[0].top, StandardColour(231));
    EXPECT_EQ(exact[0].bottom, StandardColour(244));
    std::string out = DrawChangedCells(shown, wanted, 2, 1, false);
    EXPECT_EQ(out.find("\x1b[1;1H"), std::string::npos);  // the first cell is not sent
}

}  // namespace

// --- PictureArea on cells of the terminal's own shape ---------------------------

namespace {

TEST(TerminalPictureTest, AreaForCellShapes) {
    struct Case {
        int columns, rows;
        CellShape cell;
        CellArea area;
    };
    const Case cases[] = {
        // Twice as tall as wide, however given: the areas of the default.
        {160, 60, {1, 2}, {0, 0, 160, 60}},
        {80, 24, {1, 2}, {8, 0, 64, 24}},
        {200, 50, {8, 16}, {33, 0, 133, 50}},
        {160, 100, {16, 32}, {0, 20, 160, 60}},  // what tmux tells
        // The fixed 6 x 13 font: 200 x 69 cells are 1200 x 897 pixels.
        {200, 75, {6, 13}, {0, 3, 200, 69}},
        // Cells 6.7 x 11.5 pixels: 55 x 24 cells, not 64 x 24.
        {80, 24, {67, 115}, {12, 0, 55, 24}},
        {100, 30, {9, 15}, {16, 0, 67, 30}},
        // Tall cells: 22.5 rows round up.
        {100, 30, {6, 20}, {0, 3, 100, 23}},
        // Cells wider than tall: 26.7 columns round to 27.
        {40, 40, {2, 1}, {6, 0, 27, 40}},
        // A shape that no terminal has is taken as the default.
        {80, 24, {0, 13}, {8, 0, 64, 24}},
        {80, 24, {6, -13}, {8, 0, 64, 24}},
        {80, 24, {1, 1 << 30}, {8, 0, 64, 24}},
        {0, 0, {6, 13}, {0, 0, 0, 0}},
        // Too wide a cell for a single column in one row: nothing.
        {3, 1, {1 << 24, 1}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AreaText(PictureArea(c.columns, c.rows, c.cell)), AreaText(c.area))
            << c.columns << "x" << c.rows << " cells of " << c.cell.width << "x" << c.cell.height;
    }
}

TEST(TerminalPictureTest, AreaOnAnyCellShapeFitsIsCentredAndShowsFourByThree) {
    const CellShape shapes[] = {{1, 2}, {6, 13}, {9, 15}, {6, 20}, {67, 115}, {2, 1}, {7, 7}};
    for (CellShape cell : shapes) {
        for (int columns = 1; columns <= 240; ++columns) {
            for (int rows = 1; rows <= 90; ++rows) {
                CellArea area = PictureArea(columns, rows, cell);
                SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows) + " of " +
                             std::to_string(cell.width) + "x" + std::to_string(cell.height) +
                             " -> " + AreaText(area));
                ASSERT_LE(area.left + area.columns, columns);
                ASSERT_LE(area.top + area.rows, rows);
                ASSERT_LE(std::abs(columns - area.columns - 2 * area.left), 1);
                ASSERT_LE(std::abs(rows - area.rows - 2 * area.top), 1);
                if (area.rows == 0) {
                    ASSERT_EQ(area.columns, 0);
                    continue;
                }
                ASSERT_TRUE(area.columns == columns || area.rows == rows);
                // 4:3 on the screen to within half a column or half a row.
                int64_t wide = int64_t{3} * area.columns * cell.width;
                int64_t tall = int64_t{4} * area.rows * cell.height;
                ASSERT_LE(2 * std::abs(wide - tall), std::max(3 * cell.width, 4 * cell.height));
            }
        }
    }
}

TEST(TerminalPictureTest, ResizeSamplesTheAreaOfTheCellShape) {
    Fixture fixture;
    fixture.SetDac(5, 63, 0, 0);
    std::fill(fixture.screen.begin(), fixture.screen.end(), 5);
    // The last screen row blue: it shows in the lowest half of the area only.
    fixture.SetDac(6, 0, 0, 63);
    fixture.FillRow(ScreenHeight - 1, 6);
    const CellShape cell{6, 20};
    TerminalPicture picture;
    picture.Resize(100, 30, cell);
    CellArea area = PictureArea(100, 30, cell);
    ASSERT_EQ(AreaText(picture.area), AreaText(area));
    std::vector<CellColours> cells;
    picture.Render(fixture.screen.data(), fixture.dac.data(), cells);
    ASSERT_EQ(cells.size(), 100u * 30u);
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 100; ++column) {
            const CellColours& shown = cells[row * 100 + column];
            SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
            if (!Inside(area, column, row)) {
                ASSERT_EQ(RgbText(shown.top), RgbText(Black));
                ASSERT_EQ(RgbText(shown.bottom), RgbText(Black));
                continue;
            }
            ASSERT_EQ(RgbText(shown.top), RgbText(Red));
            if (row < area.top + area.rows - 1) {
                ASSERT_EQ(RgbText(shown.bottom), RgbText(Red));
            } else {
                ASSERT_GT(shown.bottom.b, 0);  // the blue row within it
                ASSERT_GT(shown.bottom.r, shown.bottom.b);
            }
        }
    }
}

}  // namespace
