// The console model: WriteConsole's control codes, wrapping and scrolling,
// ClearTextScreen, PlaceCursor, the starting attribute and console area, and
// TextWrite's clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "headless_run.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

// A recognisable screen: every cell differs from its neighbours and every
// row has its own attribute, so a scroll (or a stray write) shows.
uint8_t PatternCharacter(int column, int row) {
    // One column on is the next letter, one row down is seven letters on. Column 1, row 1 gives 8,
    // an 'I'; the cell below gives 15, a 'P'.
    return static_cast<uint8_t>('A' + (row * 7 + column) % 26);
}
uint8_t PatternAttribute(int row) {
    // The row number itself, 1 to 25. Letters repeat every 26 columns, but the attribute still
    // tells which row a cell came from.
    return static_cast<uint8_t>(row);
}

// Fills the screen through TextWrite, which leaves the cursor alone, so tests set attribute and
// cursor afterwards.
void FillPattern() {
    std::vector<uint8_t> cells(TextMemoryBytes);
    for (int row = 1; row <= TextRows; ++row) {
        for (int column = 1; column <= TextColumns; ++column) {
            // A cell is two bytes, character then attribute, and columns and rows count from 1.
            // With 80 columns, column 3 of row 2 lies at 2 * (80 + 2) = 164.
            size_t at = 2 * static_cast<size_t>((row - 1) * TextColumns + (column - 1));
            cells[at] = PatternCharacter(column, row);
            cells[at + 1] = PatternAttribute(row);
        }
    }
    TextWrite(0, cells.data(), TextMemoryBytes);
}

// Outside the pattern's attributes 1 to 25, so a cell written by the console cannot pass for an
// untouched one.
constexpr uint8_t WriteAttribute = 0x4F;

struct Place {
    int column, row;
};

// One short text written at a known place, and all it may change. Tests compare the whole screen,
// so anything not named here must stay as it was.
struct ControlCase {
    const char* name;
    Place before;  // the cursor
    std::string text;
    Place after;
    int bells = 0;
    bool scrolls = false;
    Place stored{0, 0};  // 0, 0: nothing stored; where it ends up after any scroll
};

// GoogleTest finds this by its name and parameter type, and shows the case by name instead of as
// raw bytes.
void PrintTo(const ControlCase& c, std::ostream* out) {
    *out << c.name;
}

class ControlCodeTest : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlCodeTest, MovesTheCursorAndStoresOnlyWhatItShould) {
    const ControlCase& c = GetParam();
    // The body runs the console calls; the screen and cursor it leaves are read after RunBody
    // returns.
    HeadlessResult result = RunBody([&] {
        FillPattern();
        TextAttribute(WriteAttribute);
        PlaceCursor(c.before.column, c.before.row);
        WriteConsole(c.text);
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.bells, c.bells);
    EXPECT_EQ(CursorColumn(), c.after.column);
    EXPECT_EQ(CursorRow(), c.after.row);
    for (int row = 1; row <= TextRows; ++row) {
        for (int column = 1; column <= TextColumns; ++column) {
            Cell cell = TextCell(column, row);
            uint8_t character;
            uint8_t attribute;
            // The stored cell is tested first because its place is already the one after the
            // scroll. For "x" at 80, 25 that is 80, 24: it holds "x", the rest of row 24 holds the
            // old row 25, and row 25 is blank.
            if (column == c.stored.column && row == c.stored.row) {
                // Only the first character is looked at, so a case that stores something should
                // write a single character.
                character = static_cast<uint8_t>(c.text[0]);
                attribute = WriteAttribute;
            } else if (c.scrolls && row == TextRows) {
                character = ' ';
                attribute = WriteAttribute;
            } else {
                // After a scroll each row shows what stood one row lower. The last row never gets
                // here then, so `source` stays within the pattern.
                int source = c.scrolls ? row + 1 : row;
                character = PatternCharacter(column, source);
                attribute = PatternAttribute(source);
            }
            ASSERT_EQ(cell.character, character) << "cell " << column << "," << row;
            ASSERT_EQ(cell.attribute, attribute) << "cell " << column << "," << row;
        }
    }
}

// Bell, backspace, line feed and carriage return act without storing; tab, form feed and escape
// are stored like letters. A line feed keeps its column. Storing in column 80 moves on to column 1
// of the next row, and only from the last row does that scroll, which is why column 79 of row 25
// does not.
const ControlCase ControlCases[] = {
    {.name = "BellRingsOnly", .before = {10, 5}, .text = "\x07", .after = {10, 5}, .bells = 1},
    {.name = "BackspaceMovesLeftWithoutErasing",
     .before = {10, 5},
     .text = "\x08",
     .after = {9, 5}},
    {.name = "BackspaceStopsInTheFirstColumn", .before = {1, 5}, .text = "\x08", .after = {1, 5}},
    {.name = "LineFeedMovesDown", .before = {10, 5}, .text = "\n", .after = {10, 6}},
    {.name = "LineFeedOnTheLastRowScrolls",
     .before = {10, 25},
     .text = "\n",
     .after = {10, 25},
     .scrolls = true},
    {.name = "CarriageReturnGoesToTheFirstColumn",
     .before = {10, 5},
     .text = "\r",
     .after = {1, 5}},
    {.name = "LetterIsStored", .before = {10, 5}, .text = "x", .after = {11, 5}, .stored = {10, 5}},
    {.name = "Code254IsStored",
     .before = {10, 5},
     .text = "\xFE",
     .after = {11, 5},
     .stored = {10, 5}},
    {.name = "TabIsStored", .before = {10, 5}, .text = "\t", .after = {11, 5}, .stored = {10, 5}},
    {.name = "FormFeedIsStored",
     .before = {10, 5},
     .text = "\x0C",
     .after = {11, 5},
     .stored = {10, 5}},
    {.name = "EscapeIsStored",
     .before = {10, 5},
     .text = "\x1B",
     .after = {11, 5},
     .stored = {10, 5}},
    {.name = "StoredInTheLastColumnWraps",
     .before = {80, 5},
     .text = "x",
     .after = {1, 6},
     .stored = {80, 5}},
    {.name = "StoredInTheLastCellScrolls",
     .before = {80, 25},
     .text = "x",
     .after = {1, 25},
     .scrolls = true,
     .stored = {80, 24}},
    {.name = "StoredOnTheLastRowDoesNotScroll",
     .before = {79, 25},
     .text = "x",
     .after = {80, 25},
     .stored = {79, 25}},
};

INSTANTIATE_TEST_SUITE_P(Codes, ControlCodeTest, testing::ValuesIn(ControlCases),
                         [](const testing::TestParamInfo<ControlCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters and digits.
                             return std::string(info.param.name);
                         });

TEST(ConsoleTest, NulIsStoredAsACell) {
    HeadlessResult result = RunBody([] {
        FillPattern();
        TextAttribute(0x2C);
        PlaceCursor(3, 3);
        // The length is given because a plain literal would end at its zero byte and be written as
        // empty text.
        WriteConsole(std::string_view("\0", 1));
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(TextCell(3, 3).character, 0);
    EXPECT_EQ(TextCell(3, 3).attribute, 0x2C);
    EXPECT_EQ(CursorColumn(), 4);
}

TEST(ConsoleTest, BellBlockAndBlankInAttribute07) {
    HeadlessScript script;
    // The list of calls read below through TraceOps comes from this trace.
    script.trace = true;
    HeadlessResult result = RunBody(
        [] {
            FillPattern();
            TextAttribute(0x07);
            PlaceCursor(20, 12);
            // The bell takes no cell, so the block lands at column 20 and the blank at 21.
            WriteConsole("\x07\xFE ");
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.bells, 1);
    EXPECT_EQ(TextCell(20, 12).character, 0xFE);
    EXPECT_EQ(TextCell(20, 12).attribute, 0x07);
    EXPECT_EQ(TextCell(21, 12).character, ' ');
    EXPECT_EQ(TextCell(21, 12).attribute, 0x07);
    // The blank is the last cell written; the pattern must go on right after it.
    EXPECT_EQ(TextCell(22, 12).character, PatternCharacter(22, 12));
    EXPECT_EQ(CursorColumn(), 22);
    EXPECT_EQ(CursorRow(), 12);
    // The three characters belong to one call and make one trace entry, with each byte as two hex
    // digits: 07, fe, 20.
    std::vector<std::string> writes = TraceOps(result.trace, "WriteConsole");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Field(writes[0], "text"), "07fe20");
}

TEST(ConsoleTest, LongTextWrapsAndScrollsRepeatedly) {
    // 3 rows' worth from the start of row 24: row 24 and 25 fill, two scrolls.
    std::string text(3 * TextColumns, '.');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i / TextColumns);  // 'a', 'b', 'c' rows
    }
    // The 'a' row fills row 24 and the 'b' row fills row 25, whose last cell scrolls. The 'c' row
    // fills row 25 again and scrolls once more. So 'a', 'b' and 'c' end in rows 22, 23 and 24, the
    // old row 23 in row 21, and row 25 is blank.
    HeadlessResult result = RunBody([&] {
        FillPattern();
        TextAttribute(0x31);
        PlaceCursor(1, 24);
        WriteConsole(text);
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 25);
    for (int column = 1; column <= TextColumns; ++column) {
        EXPECT_EQ(TextCell(column, 21).character, PatternCharacter(column, 23));
        EXPECT_EQ(TextCell(column, 22).character, 'a');
        EXPECT_EQ(TextCell(column, 23).character, 'b');
        EXPECT_EQ(TextCell(column, 24).character, 'c');
        EXPECT_EQ(TextCell(column, 24).attribute, 0x31);
        EXPECT_EQ(TextCell(column, 25).character, ' ');
        EXPECT_EQ(TextCell(column, 25).attribute, 0x31);
    }
}

TEST(ConsoleTest, ClearTextScreenBlanksEveryCellInTheCurrentAttribute) {
    HeadlessResult result = RunBody([] {
        FillPattern();
        TextAttribute(0x1E);
        // Away from the corner, so that the cursor at 1, 1 below is shown to come from the
        // clearing.
        PlaceCursor(30, 12);
        ClearTextScreen();
    });
    ASSERT_EQ(result.exitCode, 0);
    for (int row = 1; row <= TextRows; ++row) {
        for (int column = 1; column <= TextColumns; ++column) {
            ASSERT_EQ(TextCell(column, row).character, ' ') << column << "," << row;
            ASSERT_EQ(TextCell(column, row).attribute, 0x1E) << column << "," << row;
        }
    }
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
}

// A place asked for, and whether the 80 x 25 area accepts it.
struct PlaceCase {
    int column, row;
    bool moves;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << "(" << c.column << ", " << c.row << ") " << (c.moves ? "inside" : "outside");
}

// "Minus1" for -1: a test name takes letters, digits and underscores only.
std::string NameOf(int number) {
    return number < 0 ? "Minus" + std::to_string(-number) : std::to_string(number);
}

class PlaceCursorTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceCursorTest, MovesOnlyInsideTheArea) {
    const PlaceCase& c = GetParam();
    HeadlessResult result = RunBody([&] {
        // A known place to start from. A refused call must leave both coordinates, not pull them
        // to the edge: 81, 1 leaves the cursor at 5, 7 and not at 80, 1.
        PlaceCursor(5, 7);
        PlaceCursor(c.column, c.row);
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(CursorColumn(), c.moves ? c.column : 5);
    EXPECT_EQ(CursorRow(), c.moves ? c.row : 7);
}

// The edges are tried from both sides: 80 and 81, 25 and 26, 1 and 0. One bad coordinate is enough
// for a refusal, even when the other is good.
INSTANTIATE_TEST_SUITE_P(Places, PlaceCursorTest,
                         testing::Values(PlaceCase{1, 1, true}, PlaceCase{80, 25, true},
                                         PlaceCase{40, 13, true}, PlaceCase{80, 1, true},
                                         PlaceCase{1, 25, true}, PlaceCase{81, 1, false},
                                         PlaceCase{1, 26, false}, PlaceCase{81, 26, false},
                                         PlaceCase{0, 5, false}, PlaceCase{5, 0, false},
                                         PlaceCase{-1, 5, false}),
                         [](const testing::TestParamInfo<PlaceCase>& info) {
                             const PlaceCase& c = info.param;
                             return "Column" + NameOf(c.column) + "Row" + NameOf(c.row) +
                                    (c.moves ? "Inside" : "Outside");
                         });

TEST(ConsoleTest, OutputGoesWherePlaceCursorPutIt) {
    HeadlessResult result = RunBody([] {
        FillPattern();
        TextAttribute(0x07);
        PlaceCursor(80, 25);
        // The backspace goes from column 80 to 79, where "q" is stored. The cursor is then back on
        // 80 without having filled it, so nothing scrolls.
        WriteConsole("\x08q");
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(TextCell(79, 25).character, 'q');
    EXPECT_EQ(TextCell(80, 25).character, PatternCharacter(80, 25));
}

// The attribute in the cell under the cursor at the start, and the one the console should write
// with.
struct StartAttributeCase {
    uint8_t underCursor;
    uint8_t attribute;
};

std::string Hex2(uint8_t value) {
    // Two hex digits and the closing zero: FF is the largest value a byte has.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

void PrintTo(const StartAttributeCase& c, std::ostream* out) {
    *out << "cell attribute " << Hex2(c.underCursor) << "h, start attribute " << Hex2(c.attribute)
         << "h";
}

class StartAttributeTest : public testing::TestWithParam<StartAttributeCase> {};

TEST_P(StartAttributeTest, IsTheCellsAttributeWithoutTheBlinkBit) {
    const StartAttributeCase& c = GetParam();
    HeadlessScript script;
    script.startAttribute = c.underCursor;
    uint8_t seen = 0;
    HeadlessResult result = RunBody(
        [&] {
            // Read before anything sets an attribute, so it is the one taken over from the screen.
            seen = CurrentAttribute();
            WriteConsole("z\r\n");
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(seen, c.attribute);
    EXPECT_EQ(TextCell(1, 1).character, 'z');
    EXPECT_EQ(TextCell(1, 1).attribute, c.attribute);
}

// Only the top bit goes: 9E becomes 1E, FF becomes 7F and 80 becomes 00, while 07 and 70 pass
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Attributes, StartAttributeTest,
    testing::Values(StartAttributeCase{0x07, 0x07}, StartAttributeCase{0x9E, 0x1E},
                    StartAttributeCase{0x80, 0x00}, StartAttributeCase{0xFF, 0x7F},
                    StartAttributeCase{0x70, 0x70}),
    [](const testing::TestParamInfo<StartAttributeCase>& info) {
        return "Cell" + Hex2(info.param.underCursor) + "Gives" + Hex2(info.param.attribute);
    });

TEST(ConsoleTest, ScrollBlanksTheNewRowInTheStartingAttribute) {
    HeadlessScript script;
    script.startAttribute = 0x9E;
    HeadlessResult result = RunBody(
        [] {
            // TextAttribute is not called, so the new row can only get its colour from the start:
            // 9E without the top bit, 1E.
            PlaceCursor(1, 25);
            WriteConsole("\n");
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    for (int column = 1; column <= TextColumns; ++column) {
        EXPECT_EQ(TextCell(column, 25).attribute, 0x1E);
    }
}

TEST(ConsoleTest, Mode01StartGivesAFortyColumnArea) {
    HeadlessScript script;
    script.startMode = 0x01;
    int columns = 0;
    HeadlessResult result = RunBody(
        [&] {
            columns = ConsoleColumns();
            TextAttribute(0x07);
            // Forty letters fill the first row of the area, so "y" wraps to column 1 of row 2.
            // Column 41 stays blank although TextCell can still address it: the narrow area limits
            // the console, not the layout of text memory.
            WriteConsole(std::string(40, 'x') + "y");
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(columns, 40);
    EXPECT_EQ(TextCell(40, 1).character, 'x');
    EXPECT_EQ(TextCell(41, 1).character, ' ');
    EXPECT_EQ(TextCell(1, 2).character, 'y');
    EXPECT_EQ(CursorColumn(), 2);
    EXPECT_EQ(CursorRow(), 2);
}

TEST(ConsoleTest, FortyColumnAreaRefusesColumn41AndScrollsAtItsEnd) {
    HeadlessScript script;
    script.startMode = 0x01;
    // Both are noted inside the body, because the write at its end moves the cursor again.
    int afterRefused = 0;
    int afterAccepted = 0;
    HeadlessResult result = RunBody(
        [&] {
            // Column 41 would fit an area of 80. Refused here, it leaves the cursor in column 1,
            // where it started.
            PlaceCursor(41, 1);
            afterRefused = CursorColumn();
            PlaceCursor(40, 25);
            afterAccepted = CursorColumn();
            // Column 40 of row 25 is the last cell of this area, so storing there wraps and
            // scrolls: "w" ends up in row 24 and the cursor at 1, 25.
            WriteConsole("w");
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(afterRefused, 1);
    EXPECT_EQ(afterAccepted, 40);
    EXPECT_EQ(TextCell(40, 24).character, 'w');
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 25);
}

struct TextWriteCase {
    int offset, count;
    // The part of `count` that fits before the end of text memory: 20 bytes at 3990 leave 10, and
    // at 4000 none.
    int written;  // bytes that land
};

void PrintTo(const TextWriteCase& c, std::ostream* out) {
    *out << c.count << " bytes at " << c.offset << ", " << c.written << " land";
}

class TextWriteTest : public testing::TestWithParam<TextWriteCase> {};

TEST_P(TextWriteTest, CopiesAtTheOffsetAndDropsBytesPastTheEnd) {
    const TextWriteCase& c = GetParam();
    std::vector<uint8_t> source(static_cast<size_t>(c.count));
    for (size_t i = 0; i < source.size(); ++i) {
        // The values run from 0x80 to 0xE0, so none equals the blank or the 0x07 of the cleared
        // screen. The period of 97 also makes bytes copied from the wrong place show.
        source[i] = static_cast<uint8_t>(0x80 + i % 97);
    }
    // Copies of the palette and graphics memory, taken in the body just before the write, so that
    // only the write can account for a difference.
    std::vector<uint8_t> dacBefore(DacBytes);
    std::vector<uint8_t> graphicsBefore(GraphicsMemoryBytes);
    HeadlessResult result = RunBody([&] {
        TextAttribute(0x07);
        // Gives every cell a known content, a blank in 07, against which the written bytes stand
        // out.
        ClearTextScreen();
        PlaceCursor(3, 4);
        std::copy(DacView(), DacView() + DacBytes, dacBefore.begin());
        std::copy(GraphicsMemoryView(), GraphicsMemoryView() + GraphicsMemoryBytes,
                  graphicsBefore.begin());
        TextWrite(c.offset, source.data(), c.count);
    });
    ASSERT_EQ(result.exitCode, 0);
    // Nothing around text memory is touched.
    EXPECT_TRUE(std::equal(dacBefore.begin(), dacBefore.end(), DacView()));
    EXPECT_TRUE(std::equal(graphicsBefore.begin(), graphicsBefore.end(), GraphicsMemoryView()));
    const uint8_t* text = TextMemoryView();
    for (int i = 0; i < TextMemoryBytes; ++i) {
        // Even bytes are characters and odd ones attributes. An offset may be odd, so a write can
        // begin with an attribute.
        uint8_t expected = i % 2 == 0 ? ' ' : 0x07;
        // With 20 bytes at 3990, bytes 3990 to 3999 must hold source[0] to source[9], and all
        // below 3990 stays as cleared.
        if (i >= c.offset && i < c.offset + c.written) {
            expected = source[static_cast<size_t>(i - c.offset)];
        }
        ASSERT_EQ(text[i], expected) << "byte " << i;
    }
    // TextWrite works on memory alone, so the cursor stays where the body put it.
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 4);
}

// Among these are odd offsets, a write ending exactly at the last byte, one crossing the end by a
// single byte, one starting just past it, and one of no bytes.
INSTANTIATE_TEST_SUITE_P(Writes, TextWriteTest,
                         testing::Values(TextWriteCase{0, TextMemoryBytes, TextMemoryBytes},
                                         TextWriteCase{100, 6, 6}, TextWriteCase{1, 3, 3},
                                         TextWriteCase{3990, 10, 10}, TextWriteCase{3990, 20, 10},
                                         TextWriteCase{3999, 2, 1}, TextWriteCase{4000, 10, 0},
                                         TextWriteCase{0, TextMemoryBytes + 50, TextMemoryBytes},
                                         TextWriteCase{500, 0, 0}),
                         [](const testing::TestParamInfo<TextWriteCase>& info) {
                             const TextWriteCase& c = info.param;
                             return "At" + std::to_string(c.offset) + "Write" +
                                    std::to_string(c.count) + "Lands" + std::to_string(c.written);
                         });

}  // namespace
