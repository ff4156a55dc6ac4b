// The terminal picture: where the 4:3 area sits, how cells sample the screen,
// and the bytes that bring the terminal up to date, replayed on a fake
// terminal.
#include "platform/bare_terminal/terminal_picture.h"

#include "platform/bare_terminal/picture_encoder.h"
#include "platform/bare_terminal/standard_dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"
#include "platform/shared/vga_colour.h"

namespace {

PictureColours ColoursOf(bool trueColour) {
    return trueColour ? PictureColours::TrueColour : PictureColours::Standard256;
}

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
        CellArea area;  // left, top, columns, rows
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

const std::string Begin = "\x1b[?2026h";  // a synchronized update
const std::string End = "\x1b[?2026l";
const std::string Upper = "\u2580";
const std::string Lower = "\u2584";
const std::string Full = "\u2588";

std::vector<CellColours> Cells(int count, CellColours colours) {
    return std::vector<CellColours>(static_cast<size_t>(count), colours);
}

// Standard colours 16 to 255 as terminals show them, worked out the slow
// way: the 6 x 6 x 6 cube, then the 24 greys.
const std::vector<Rgb>& StandardColours() {
    static const std::vector<Rgb> standard = [] {
        const int levels[] = {0, 95, 135, 175, 215, 255};
        std::vector<Rgb> colours;
        for (int r : levels) {
            for (int g : levels) {
                for (int b : levels) {
                    colours.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                       static_cast<uint8_t>(b)});
                }
            }
        }
        for (int k = 0; k < 24; ++k) {
            auto grey = static_cast<uint8_t>(8 + 10 * k);
            colours.push_back({grey, grey, grey});
        }
        return colours;
    }();
    return standard;
}

// A terminal just able to follow what a terminal picture is sent: CUP, CUF,
// CNL, the SGRs of colours (0, 38/48 with 5 or 2, 39, 49), the four block
// glyphs; the marks of a synchronized update are taken and ignored. It fails
// the test on anything else, and where a real terminal would differ from
// the intention: a glyph or a move forward from the right edge (where the
// cursor waits to wrap), a move off the screen, or a glyph whose colours
// have not been set.
struct FakeTerminal {
    FakeTerminal(int columns, int rows, std::vector<CellColours> cells)
        : columns(columns), rows(rows), cells(std::move(cells)) {}

    int columns, rows;
    std::vector<CellColours> cells;
    int row = -1, column = 0;
    bool waitingToWrap = false;
    std::optional<Rgb> foreground, background;
    // A terminal of 16 colours: "38;..." and "48;..." are faults, and SGR 30
    // to 37 and 90 to 97 (40 to 47, 100 to 107) are the text colours.
    bool sixteenOnly = false;

    static std::vector<int> Parameters(const std::string& text) {
        std::vector<int> values(1, 0);
        for (char c : text) {
            if (c == ';') {
                values.push_back(0);
            } else {
                values.back() = values.back() * 10 + (c - '0');
            }
        }
        return values;
    }

    static std::optional<Rgb> Colour(const std::vector<int>& codes, size_t& k) {
        if (k + 2 < codes.size() && codes[k + 1] == 5) {
            int number = codes[k + 2];
            k += 2;
            if (number < 16 || number > 255) {
                ADD_FAILURE() << "colour " << number << " depends on the theme";
                return std::nullopt;
            }
            return StandardColours()[number - 16];
        }
        if (k + 4 < codes.size() && codes[k + 1] == 2) {
            Rgb colour{static_cast<uint8_t>(codes[k + 2]), static_cast<uint8_t>(codes[k + 3]),
                       static_cast<uint8_t>(codes[k + 4])};
            k += 4;
            return colour;
        }
        ADD_FAILURE() << "incomplete colour";
        k = codes.size();
        return std::nullopt;
    }

    void Sgr(const std::vector<int>& codes) {
        for (size_t k = 0; k < codes.size(); ++k) {
            switch (codes[k]) {
                case 0:
                    foreground.reset();
                    background.reset();
                    break;
                case 38:
                case 48: {
                    if (sixteenOnly) {
                        FAIL() << "SGR " << codes[k] << " outside the 16 colours";
                    }
                    std::optional<Rgb>& layer = codes[k] == 38 ? foreground : background;
                    layer = Colour(codes, k);
                    break;
                }
                case 39:
                    foreground.reset();
                    break;
                case 49:
                    background.reset();
                    break;
                default: {
                    std::optional<Rgb> text = TextColour(codes[k]);
                    if (!sixteenOnly || !text) {
                        FAIL() << "SGR " << codes[k];
                    }
                    (codes[k] < 40 || (codes[k] >= 90 && codes[k] < 98) ? foreground : background) =
                        text;
                }
            }
        }
    }

    // The text colour that SGR `code` sets, if it sets one.
    static std::optional<Rgb> TextColour(int code) {
        static const int vgaOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (int first : {30, 90, 40, 100}) {
            if (code >= first && code < first + 8) {
                return TextColourRgb(vgaOfAnsi[code - first] + (first >= 90 ? 8 : 0));
            }
        }
        return std::nullopt;
    }

    void Escape(const std::string& text, size_t& at) {
        ASSERT_EQ(text.compare(at, 2, "\x1b["), 0) << "at byte " << at;
        at += 2;
        size_t start = at;
        while (at < text.size() && !(text[at] >= '@' && text[at] <= '~')) {
            ++at;
        }
        ASSERT_LT(at, text.size()) << "unfinished sequence";
        char final = text[at++];
        std::string parameters = text.substr(start, at - 1 - start);
        if (parameters == "?2026" && (final == 'h' || final == 'l')) {
            return;
        }
        ASSERT_EQ(parameters.find_first_not_of("0123456789;"), std::string::npos) << parameters;
        std::vector<int> values = Parameters(parameters);
        int first = std::max(values[0], 1);
        switch (final) {
            case 'H':
                row = first - 1;
                column = values.size() > 1 ? std::max(values[1], 1) - 1 : 0;
                waitingToWrap = false;
                break;
            case 'C':
                ASSERT_FALSE(waitingToWrap) << "a move forward from the right edge";
                column += first;
                break;
            case 'E':
                ASSERT_GE(row, 0) << "the next line from nowhere";
                row += first;
                column = 0;
                waitingToWrap = false;
                break;
            case 'm':
                Sgr(values);
                return;
            default:
                FAIL() << "unexpected sequence ending " << final;
        }
        ASSERT_LT(row, rows);
        ASSERT_LT(column, columns);
    }

    void Glyph(const std::string& text, size_t& at) {
        ASSERT_GE(row, 0) << "a glyph before any position";
        ASSERT_FALSE(waitingToWrap) << "a glyph that wraps";
        CellColours& cell = cells[static_cast<size_t>(row) * columns + column];
        bool upper = text.compare(at, Upper.size(), Upper) == 0;
        bool lower = text.compare(at, Lower.size(), Lower) == 0;
        bool full = text.compare(at, Full.size(), Full) == 0;
        bool blank = text[at] == ' ';
        ASSERT_TRUE(upper || lower || full || blank) << "at byte " << at;
        ASSERT_TRUE(blank || foreground) << "a glyph with no foreground set";
        ASSERT_TRUE(full || background) << "a glyph with no background set";
        cell.top = upper || full ? *foreground : *background;
        cell.bottom = lower || full ? *foreground : *background;
        at += blank ? 1 : Upper.size();
        if (column == columns - 1) {
            waitingToWrap = true;
        } else {
            ++column;
        }
    }

    void Apply(const std::string& text) {
        for (size_t at = 0; at < text.size() && !testing::Test::HasFatalFailure();) {
            if (text[at] == '\x1b') {
                Escape(text, at);
            } else {
                Glyph(text, at);
            }
        }
    }
};

// What a terminal shows for cells: the colours themselves, or in 256 colours
// the nearest standard ones.
std::vector<CellColours> AsShown(const std::vector<CellColours>& cells, bool trueColour) {
    std::vector<CellColours> shown = cells;
    if (!trueColour) {
        for (CellColours& cell : shown) {
            cell = {StandardColours()[Nearest256(cell.top) - 16],
                    StandardColours()[Nearest256(cell.bottom) - 16]};
        }
    }
    return shown;
}

std::string Mode(bool trueColour) {
    return trueColour ? "24-bit colour" : "256 colours";
}

// Sends frame after frame to a fake terminal that starts as `shown` says and
// checks that every cell then shows its wanted colours, top and bottom, and
// that each update is one synchronized update.
struct Replay {
    int columns, rows;
    bool trueColour;
    std::vector<CellColours> shown;
    FakeTerminal terminal;

    Replay(int columns, int rows, bool trueColour, CellColours start)
        : columns(columns),
          rows(rows),
          trueColour(trueColour),
          shown(Cells(columns * rows, start)),
          terminal(columns, rows, AsShown(shown, trueColour)) {}

    void Frame(const std::vector<CellColours>& wanted, const std::string& name) {
        std::string bytes = DrawChangedCells(shown, wanted, columns, rows, ColoursOf(trueColour));
        SCOPED_TRACE(name + ", " + Mode(trueColour));
        if (!bytes.empty()) {
            ASSERT_EQ(bytes.rfind(Begin, 0), 0u);
            ASSERT_GE(bytes.size(), Begin.size() + End.size());
            ASSERT_EQ(bytes.substr(bytes.size() - End.size()), End);
        }
        terminal.Apply(bytes);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        std::vector<CellColours> expected = AsShown(wanted, trueColour);
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(terminal.cells[i], expected[i])
                << "cell " << i % columns << "," << i / columns << " shows "
                << RgbText(terminal.cells[i].top) << " / " << RgbText(terminal.cells[i].bottom)
                << " for " << RgbText(expected[i].top) << " / " << RgbText(expected[i].bottom);
        }
    }
};

TEST(TerminalPictureTest, RandomFramesShowTheWantedCells) {
    // Few colours, so that cells repeat and share colours as a picture's
    // do; standard colours among them, and near misses of them.
    const Rgb palette[] = {Black,          Red,
                           Blue,           White,
                           {10, 200, 30},  {95, 135, 175},
                           {96, 135, 175}, {238, 238, 238},
                           {8, 8, 8},      {250, 0, 0}};
    constexpr int Colours = sizeof palette / sizeof palette[0];
    const int sizes[][2] = {{13, 7}, {1, 5}, {160, 3}, {2, 2}, {120, 12}};
    std::mt19937 random(11);
    for (bool trueColour : {true, false}) {
        for (const auto& size : sizes) {
            Replay replay(size[0], size[1], trueColour, {Black, Black});
            for (int frame = 0; frame < 40; ++frame) {
                // From a few changes to all: gaps of every length.
                unsigned changeOneIn = 1 + frame % 6;
                std::vector<CellColours> wanted = replay.shown;
                for (CellColours& cell : wanted) {
                    if (random() % changeOneIn == 0) {
                        Rgb top = palette[random() % Colours];
                        cell = {top, random() % 3 == 0 ? top : palette[random() % Colours]};
                    }
                }
                replay.Frame(wanted, std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                         " frame " + std::to_string(frame));
                ASSERT_FALSE(HasFatalFailure());
            }
        }
    }
}

TEST(TerminalPictureTest, AnimationFramesShowTheWantedCells) {
    // The real animation, its clouds fading after a key at frame 60, in a
    // terminal that the picture fills and in one with black margins.
    // The curtain closing at the end is shown at the pauses between its steps.
    std::vector<std::vector<uint8_t>> screens, dacs;
    HeadlessScript script;
    script.keys = {{60, BiosKey{'a', 0x1E}}};
    script.observer = [&](const DisplayEvent& event) {
        if ((event.kind == DisplayEvent::GraphicsChanged && event.wholeScreen) ||
            event.kind == DisplayEvent::Paused) {
            screens.emplace_back(GraphicsMemoryView(), GraphicsMemoryView() + GraphicsMemoryBytes);
            dacs.emplace_back(DacView(), DacView() + DacBytes);
        }
    };
    RunHeadless(script, MainRoutine);
    ASSERT_GT(screens.size(), 150u);
    const int sizes[][2] = {{160, 60}, {100, 30}};
    for (bool trueColour : {true, false}) {
        for (const auto& size : sizes) {
            TerminalPicture picture;
            picture.Resize(size[0], size[1]);
            Replay replay(size[0], size[1], trueColour, {Black, Black});
            replay.shown.clear();  // a new picture: every cell is sent
            std::vector<CellColours> wanted;
            for (size_t frame = 0; frame < screens.size(); ++frame) {
                picture.Render(screens[frame].data(), dacs[frame].data(), wanted);
                if (!trueColour) {
                    KeepToStandardColours(wanted);
                }
                replay.Frame(wanted, std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                         " frame " + std::to_string(frame));
                ASSERT_FALSE(HasFatalFailure());
            }
        }
    }
}

// The encoder behind the bare terminal: each frame's changes, and the whole
// picture again after a fit, when the terminal has been cleared.
TEST(TerminalPictureTest, HalfBlockEncoderSendsTheChangesAndAllAfterAFit) {
    constexpr int Columns = 24, Rows = 9;
    Fixture fixture;
    fixture.SetDac(5, 63, 0, 0);
    std::fill(fixture.screen.begin(), fixture.screen.end(), 5);
    fixture.FillRow(0, 6);
    for (bool trueColour : {true, false}) {
        SCOPED_TRACE(Mode(trueColour));
        std::unique_ptr<PictureEncoder> encoder = MakeHalfBlockEncoder(ColoursOf(trueColour));
        auto showsTheFrame = [&](const FakeTerminal& terminal) {
            std::vector<CellColours> expected = fixture.Render(Columns, Rows);
            if (!trueColour) {
                DitherToStandardColours(expected, Columns);
            }
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(terminal.cells[i], expected[i]) << "cell " << i;
            }
        };
        for (int fit = 1; fit <= 2; ++fit) {
            SCOPED_TRACE("fit " + std::to_string(fit));
            fixture.SetDac(6, 0, 0, 63);
            encoder->Fit(Columns, Rows, {});
            FakeTerminal terminal(Columns, Rows, Cells(Columns * Rows, {Black, Black}));
            terminal.Apply(encoder->Encode(fixture.screen.data(), fixture.dac.data()));
            showsTheFrame(terminal);
            EXPECT_EQ(encoder->Encode(fixture.screen.data(), fixture.dac.data()), "");
            fixture.SetDac(6, 0, 63, 0);
            std::string change = encoder->Encode(fixture.screen.data(), fixture.dac.data());
            EXPECT_LT(change.size(), Columns * 20u) << "more than the top row's cells";
            terminal.Apply(change);
            showsTheFrame(terminal);
            EXPECT_EQ(encoder->Leave(), "");
        }
    }
}

// Where the terminal has 16 colours, the picture is the text colours alone,
// dithered: every code sent is one of the 16, and the terminal shows each
// cell's two dithered samples.
TEST(TerminalPictureTest, HalfBlocksInSixteenColoursSendNoOtherCodes) {
    constexpr int Columns = 40, Rows = 15;
    Fixture fixture;
    for (int entry = 0; entry < 256; ++entry) {
        fixture.SetDac(entry, static_cast<uint8_t>(entry / 4), static_cast<uint8_t>(entry % 64),
                       static_cast<uint8_t>((255 - entry) / 8));
    }
    for (int i = 0; i < GraphicsMemoryBytes; ++i) {
        fixture.screen[i] = static_cast<uint8_t>(i % ScreenWidth + i / ScreenWidth);
    }
    std::vector<CellColours> expected = fixture.Render(Columns, Rows);
    DitherToTextColours(expected, Columns);
    std::unique_ptr<PictureEncoder> encoder = MakeHalfBlockEncoder(PictureColours::Sixteen);
    encoder->Fit(Columns, Rows, {});
    FakeTerminal terminal(Columns, Rows, Cells(Columns * Rows, {Black, Black}));
    terminal.sixteenOnly = true;
    std::string bytes = encoder->Encode(fixture.screen.data(), fixture.dac.data());
    EXPECT_EQ(bytes.find(Full), std::string::npos) << "a full block, which shows seams";
    terminal.Apply(bytes);
    ASSERT_FALSE(HasFatalFailure());
    int bright = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(terminal.cells[i], expected[i]) << "cell " << i;
        for (Rgb sample : {expected[i].top, expected[i].bottom}) {
            bright += sample.r > 200 || sample.g > 200 || sample.b > 200;
        }
    }
    EXPECT_GT(bright, 0) << "the bright eight never drawn";
}

TEST(TerminalPictureTest, NoChangeSendsNothing) {
    for (bool trueColour : {true, false}) {
        std::vector<CellColours> shown = Cells(20, {Red, Blue});
        EXPECT_EQ(DrawChangedCells(shown, shown, 5, 4, ColoursOf(trueColour)), "")
            << Mode(trueColour);
        // In 256 colours both are shown as standard colour 196.
        std::vector<CellColours> nearlyRed = Cells(20, {{250, 0, 0}, Blue});
        EXPECT_EQ(DrawChangedCells(shown, nearlyRed, 5, 4, ColoursOf(trueColour)) == "",
                  !trueColour)
            << Mode(trueColour);
    }
}

TEST(TerminalPictureTest, EachColourTakesItsShortestCode) {
    // One cell of one colour: the blank in that background.
    struct Case {
        Rgb colour;
        bool trueColour;
        std::string code;
    };
    const Case cases[] = {
        {Red, true, "5;196"},  // a standard colour exactly: its number
        {{95, 135, 175}, true, "5;67"},
        {{8, 8, 8}, true, "5;232"},  // a grey
        {{238, 238, 238}, true, "5;255"},
        {{250, 0, 0}, true, "2;250;0;0"},  // anything else in full
        {{9, 8, 8}, true, "2;9;8;8"},
        {{250, 0, 0}, false, "5;196"},  // the nearest in 256 colours
    };
    for (const Case& c : cases) {
        std::vector<CellColours> shown = Cells(1, {Black, Black});
        std::vector<CellColours> wanted = Cells(1, {c.colour, c.colour});
        EXPECT_EQ(DrawChangedCells(shown, wanted, 1, 1, ColoursOf(c.trueColour)),
                  Begin + "\x1b[H\x1b[48;" + c.code + "m " + End)
            << RgbText(c.colour) << ", " << Mode(c.trueColour);
    }
}

TEST(TerminalPictureTest, GlyphsAreChosenToKeepTheColoursSet) {
    // Red below blue, blue below red, then red, red and blue cells: one SGR
    // does for the first four with the colours set the way round that makes
    // the single-colour cells cheapest, red as the background (blanks, one
    // byte each). A cell of one colour is always a blank on it, never a full
    // block, which many fonts draw short of the cell's edges: the background
    // set before would show round it as a seam.
    std::vector<CellColours> shown = Cells(5, {Black, Black});
    std::vector<CellColours> wanted = {
        {Blue, Red}, {Red, Blue}, {Red, Red}, {Red, Red}, {Blue, Blue}};
    EXPECT_EQ(DrawChangedCells(shown, wanted, 5, 1, PictureColours::Standard256),
              Begin + "\x1b[H\x1b[38;5;21;48;5;196m" + Upper + Lower + "  \x1b[48;5;21m " + End);
}

TEST(TerminalPictureTest, OnlyTheColourThatChangesIsSet) {
    // Blue stays the foreground throughout; the background goes from red to
    // white, and the white cell is a blank in it.
    std::vector<CellColours> shown = Cells(3, {Black, Black});
    std::vector<CellColours> wanted = {{Red, Blue}, {White, Blue}, {White, White}};
    EXPECT_EQ(
        DrawChangedCells(shown, wanted, 3, 1, PictureColours::Standard256),
        Begin + "\x1b[H\x1b[38;5;21;48;5;196m" + Lower + "\x1b[48;5;231m" + Lower + " " + End);
}

TEST(TerminalPictureTest, TheCursorTakesTheShortestWay) {
    // Blue cells changed (the rest unchanged red) in rows of 12.
    struct Case {
        std::vector<int> changed;  // cells, from 0
        std::string moves;         // the moves before the blanks, "|" for each blank
    };
    const Case cases[] = {
        {{0}, "\x1b[H|"},
        {{13}, "\x1b[2;2H|"},
        {{30}, "\x1b[3;7H|"},
        {{0, 2}, "\x1b[H|\x1b[C|"},         // one cell jumped over
        {{0, 5}, "\x1b[H|\x1b[4C|"},        // more
        {{0, 12}, "\x1b[H|\x1b[E|"},        // the start of the next row
        {{0, 15}, "\x1b[H|\x1b[2;4H|"},     // a position is shorter than both
        {{11, 12}, "\x1b[1;12H|\x1b[E|"},   // from the right edge
        {{0, 35}, "\x1b[H|\x1b[3;12H|"},    // two rows down
        {{3, 14}, "\x1b[1;4H|\x1b[2;3H|"},  // back along the next row
        {{0, 1, 2}, "\x1b[H|||"},
    };
    for (const Case& c : cases) {
        std::vector<CellColours> shown = Cells(36, {Red, Red});
        std::vector<CellColours> wanted = shown;
        std::string expected = c.moves;
        for (int cell : c.changed) {
            wanted[cell] = {Blue, Blue};
        }
        std::string bytes = DrawChangedCells(shown, wanted, 12, 3, PictureColours::Standard256);
        std::string colour = "\x1b[48;5;21m";
        size_t set = bytes.find(colour);
        ASSERT_NE(set, std::string::npos);
        bytes.erase(set, colour.size());
        std::replace(bytes.begin(), bytes.end(), ' ', '|');
        EXPECT_EQ(bytes, Begin + c.moves + End) << "cells " << testing::PrintToString(c.changed);
    }
}

TEST(TerminalPictureTest, UnchangedCellsAreDrawnWhereThatIsShorterThanAJump) {
    // The middle cell is red already, but a blank in the red just set takes
    // one byte and a jump over it three.
    std::vector<CellColours> shown = {{Blue, Blue}, {Red, Red}, {Blue, Blue}};
    std::vector<CellColours> wanted = Cells(3, {Red, Red});
    EXPECT_EQ(DrawChangedCells(shown, wanted, 3, 1, PictureColours::Standard256),
              Begin + "\x1b[H\x1b[48;5;196m   " + End);
}

TEST(TerminalPictureTest, ShownOfAnotherSizeIsAllSent) {
    std::vector<CellColours> shown;
    std::vector<CellColours> wanted = Cells(2, {Red, Red});
    EXPECT_EQ(DrawChangedCells(shown, wanted, 2, 1, PictureColours::Standard256),
              Begin + "\x1b[H\x1b[48;5;196m  " + End);
    EXPECT_TRUE(shown == wanted);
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
    const std::vector<Rgb>& standard = StandardColours();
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
    std::string out = DrawChangedCells(shown, wanted, 2, 1, PictureColours::Standard256);
    EXPECT_EQ(out.find("\x1b[H"), std::string::npos);  // the first cell is not sent
    EXPECT_NE(out.find("\x1b[1;2H"), std::string::npos);
}

}  // namespace

// --- PictureArea on cells of the terminal's own shape ---------------------------

namespace {

TEST(TerminalPictureTest, AreaForCellShapes) {
    struct Case {
        int columns, rows;
        CellShape cell;  // width, height
        CellArea area;   // left, top, columns, rows
    };
    const Case cases[] = {
        // Twice as tall as wide, however given: the areas of the default.
        {.columns = 160, .rows = 60, .cell = {1, 2}, .area = {0, 0, 160, 60}},
        {.columns = 80, .rows = 24, .cell = {1, 2}, .area = {8, 0, 64, 24}},
        {.columns = 200, .rows = 50, .cell = {8, 16}, .area = {33, 0, 133, 50}},
        // What tmux tells.
        {.columns = 160, .rows = 100, .cell = {16, 32}, .area = {0, 20, 160, 60}},
        // The fixed 6 x 13 font: 200 x 69 cells are 1200 x 897 pixels.
        {.columns = 200, .rows = 75, .cell = {6, 13}, .area = {0, 3, 200, 69}},
        // Cells 6.7 x 11.5 pixels: 55 x 24 cells, not 64 x 24.
        {.columns = 80, .rows = 24, .cell = {67, 115}, .area = {12, 0, 55, 24}},
        {.columns = 100, .rows = 30, .cell = {9, 15}, .area = {16, 0, 67, 30}},
        // Tall cells: 22.5 rows round up.
        {.columns = 100, .rows = 30, .cell = {6, 20}, .area = {0, 3, 100, 23}},
        // Cells wider than tall: 26.7 columns round to 27.
        {.columns = 40, .rows = 40, .cell = {2, 1}, .area = {6, 0, 27, 40}},
        // A shape that no terminal has is taken as the default.
        {.columns = 80, .rows = 24, .cell = {0, 13}, .area = {8, 0, 64, 24}},
        {.columns = 80, .rows = 24, .cell = {6, -13}, .area = {8, 0, 64, 24}},
        {.columns = 80, .rows = 24, .cell = {1, 1 << 30}, .area = {8, 0, 64, 24}},
        {.columns = 0, .rows = 0, .cell = {6, 13}, .area = {0, 0, 0, 0}},
        // Too wide a cell for a single column in one row: nothing.
        {.columns = 3, .rows = 1, .cell = {1 << 24, 1}, .area = {1, 0, 0, 0}},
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
