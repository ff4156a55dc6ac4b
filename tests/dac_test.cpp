// The display adapter: the DAC ports (6-bit levels, the moving index, the
// wrap), the default colour tables of a mode set, a display without mode
// 13h, and GraphicsWrite's clipping and trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "headless_run.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

// Drives the display adapter through RunBody and compares what it leaves behind with tables of
// expected values. A body runs the adapter calls, and once it has returned the test reads DacView,
// TextMemoryView or GraphicsMemoryView, so the checks see the state the run ended in. Where the
// views are not enough, a HeadlessScript supplies an observer for DAC notices or asks for a trace
// whose lines are picked out by operation name. Buffers and snapshots are declared outside the
// body and captured by reference, so they outlive it. The exit code is asserted first, since the
// remaining checks mean little after a failed run.
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Has to share Rgb's namespace: gtest finds it by argument-dependent lookup and prints a failed
// comparison as (r,g,b) with it.
std::ostream& operator<<(std::ostream& out, const Rgb& rgb) {
    return out << "(" << rgb.red << "," << rgb.green << "," << rgb.blue << ")";
}

// An entry is three consecutive bytes, so entry 7 is read from bytes 21, 22 and 23. Works on the
// live table and on a saved copy alike; the caller keeps `entry` within 0 to DacEntries - 1.
Rgb Entry(const uint8_t* dac, int entry) {
    return {dac[3 * entry], dac[3 * entry + 1], dac[3 * entry + 2]};
}

// Reads the table as it stands at the call, so a value needed from before a write has to be saved
// first, as `before` is in WriteDacTest.
Rgb DacEntry(int entry) {
    return Entry(DacView(), entry);
}

// --- WriteDac -----------------------------------------------------------------

struct ExpectedEntry {
    int entry;
    Rgb rgb;
};

struct WriteCase {
    const char* name;
    uint8_t start;
    std::vector<uint8_t> bytes;
    std::vector<ExpectedEntry> changed;  // every other entry keeps the text default
};

// Makes gtest name the case in its messages; without it the parameter would be printed as raw
// bytes.
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteDacTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteDacTest, ChangesJustTheEntriesItReaches) {
    const WriteCase& c = GetParam();
    std::vector<uint8_t> before(DacBytes);
    HeadlessResult result = RunBody([&] {
        // The snapshot is taken inside the run, right before the write, so the comparison is with
        // the table that the write really met.
        std::memcpy(before.data(), DacView(), DacBytes);
        WriteDac(c.start, c.bytes.data(), static_cast<int>(c.bytes.size()));
    });
    ASSERT_EQ(result.exitCode, 0);
    // Goes through the whole table and not just the listed entries, so a write that strays into a
    // neighbour fails too. An entry missing from `changed` must equal its snapshot.
    for (int entry = 0; entry < DacEntries; ++entry) {
        Rgb expected = Entry(before.data(), entry);
        for (const ExpectedEntry& changed : c.changed) {
            if (changed.entry == entry) {
                expected = changed.rgb;
            }
        }
        EXPECT_EQ(DacEntry(entry), expected) << "entry " << entry;
    }
}

// Components keep their low six bits: 0xFF gives 63, 0x40 gives 0 and 0xBF gives 63. In
// WrapsMidEntry six of the eight bytes fill entries 254 and 255, then 7 and 8 land on the red and
// green of entry 0, whose blue keeps its default 0.
const WriteCase WriteCases[] = {
    {.name = "OneEntry", .start = 10, .bytes = {1, 2, 3}, .changed = {{10, {1, 2, 3}}}},
    {.name = "KeepsTheLowSixBits",
     .start = 10,
     .bytes = {0xFF, 0x40, 0xBF},
     .changed = {{10, {63, 0, 63}}}},
    {.name = "IndexMovesAfterEveryThirdByte",
     .start = 5,
     .bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9},
     .changed = {{5, {1, 2, 3}}, {6, {4, 5, 6}}, {7, {7, 8, 9}}}},
    // Entry 7 of the text table is (42, 42, 42); entry 8 is (0, 0, 21).
    {.name = "PartEntryChangesItsFirstComponents",
     .start = 7,
     .bytes = {1, 2},
     .changed = {{7, {1, 2, 42}}}},
    {.name = "PartEntryAfterWholeOnes",
     .start = 6,
     .bytes = {1, 2, 3, 4, 5, 6, 60},
     .changed = {{6, {1, 2, 3}}, {7, {4, 5, 6}}, {8, {60, 0, 21}}}},
    {.name = "WrapsPastEntry255",
     .start = 255,
     .bytes = {1, 2, 3, 4, 5, 6},
     .changed = {{255, {1, 2, 3}}, {0, {4, 5, 6}}}},
    {.name = "WrapsMidEntry",
     .start = 254,
     .bytes = {1, 2, 3, 4, 5, 6, 7, 8},
     .changed = {{254, {1, 2, 3}}, {255, {4, 5, 6}}, {0, {7, 8, 0}}}},
    {.name = "NothingWritten", .start = 30, .bytes = {}, .changed = {}},
};

INSTANTIATE_TEST_SUITE_P(Writes, WriteDacTest, testing::ValuesIn(WriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             // Gtest takes only letters, digits and underscores here and needs
                             // each name to be unique in the suite, so a new case's `name` must
                             // follow suit.
                             return std::string(info.param.name);
                         });

TEST(DacTest, WholeTableWriteFromAMidEntryWrapsRoundToIt) {
    std::vector<uint8_t> bytes(DacBytes);
    for (int i = 0; i < DacBytes; ++i) {
        // Values stop at 60, so the six-bit limit changes none of them. The period of 61 is no
        // multiple of 3, so bytes shifted by a component or by a few entries would not match.
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 61);
    }
    HeadlessResult result = RunBody([&] { WriteDac(100, bytes.data(), DacBytes); });
    ASSERT_EQ(result.exitCode, 0);
    for (int i = 0; i < DacBytes; ++i) {
        // Entry 100 starts at byte 300. The first 468 source bytes reach the end of the 768-byte
        // table and byte 468 lands at 0, which is (300 + 468) % 768.
        ASSERT_EQ(DacView()[(300 + i) % DacBytes], bytes[static_cast<size_t>(i)]) << i;
    }
}

struct NoticeCase {
    uint8_t start;
    int count;
    int entries;  // entries the display is told of, from `start`; 0: no notice
};

// The braces turn the uint8_t into an int; streamed as it is, it would come out as a character.
void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.count << " bytes from entry " << int{c.start} << ", entries noticed: " << c.entries;
}

class DacNoticeTest : public testing::TestWithParam<NoticeCase> {};

// A write gives one notice however many entries it covers, and a part entry counts as a whole one:
// 7 bytes from entry 5 touch entries 5, 6 and 7. The count runs on over the wrap, so 6 bytes from
// entry 255 are told as offset 255, count 2, not as two notices.
TEST_P(DacNoticeTest, TheDisplayHearsOfEveryEntryTouched) {
    const NoticeCase& c = GetParam();
    std::vector<DisplayEvent> notices;
    HeadlessScript script;
    script.observer = [&](const DisplayEvent& event) {
        // Other kinds of event are ignored, but a DacChanged from anywhere in the run is kept, so
        // an extra one breaks the size check below.
        if (event.kind == DisplayEvent::DacChanged) {
            notices.push_back(event);
        }
    };
    std::vector<uint8_t> bytes(static_cast<size_t>(c.count), 9);
    HeadlessResult result =
        RunBody([&] { WriteDac(c.start, bytes.data(), c.count); }, std::move(script));
    ASSERT_EQ(result.exitCode, 0);
    if (c.entries == 0) {
        EXPECT_TRUE(notices.empty());
        return;
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].offset, c.start);
    EXPECT_EQ(notices[0].count, c.entries);
}

// Start and count together keep the names unique: {5, 7, 3} becomes From5Bytes7Tells3Entries and
// {0, 0, 0} becomes From0Bytes0TellsNothing.
std::string NoticeCaseName(const testing::TestParamInfo<NoticeCase>& info) {
    const NoticeCase& c = info.param;
    std::string told = "Nothing";
    if (c.entries > 0) {
        told = std::to_string(c.entries) + (c.entries == 1 ? "Entry" : "Entries");
    }
    return "From" + std::to_string(c.start) + "Bytes" + std::to_string(c.count) + "Tells" + told;
}

INSTANTIATE_TEST_SUITE_P(Writes, DacNoticeTest,
                         testing::Values(NoticeCase{10, 3, 1}, NoticeCase{5, 9, 3},
                                         NoticeCase{7, 1, 1}, NoticeCase{7, 2, 1},
                                         NoticeCase{5, 7, 3}, NoticeCase{255, 6, 2},
                                         NoticeCase{0, DacBytes, DacEntries}, NoticeCase{0, 0, 0}),
                         NoticeCaseName);

// --- ReadDac ------------------------------------------------------------------

TEST(DacTest, ReadFollowsTheSameIndexAndWrap) {
    // 0xCC does not fit in six bits, so it cannot be mistaken for a level. The eighth byte still
    // holding it shows that a read of 7 stores no more than 7.
    std::vector<uint8_t> read(8, 0xCC);
    std::vector<uint8_t> part(2, 0xCC);
    HeadlessResult result = RunBody([&] {
        const uint8_t first[] = {10, 11, 12, 13, 14, 15};
        const uint8_t last[] = {20, 21, 22};
        WriteDac(0, first, 6);
        WriteDac(255, last, 3);
        ReadDac(255, read.data(), 7);  // 255, 0, then the red of 1
        // The read before this one stopped after the red of entry 1. Getting entry 7's 42, 42
        // here, and not the 14, 15 that come next in entry 1, shows that each call starts afresh
        // at its own entry.
        ReadDac(7, part.data(), 2);
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(read, (std::vector<uint8_t>{20, 21, 22, 10, 11, 12, 13, 0xCC}));
    EXPECT_EQ(part, (std::vector<uint8_t>{42, 42}));
}

TEST(DacTest, ReadTheWholeTableBackAsWritten) {
    std::vector<uint8_t> written(DacBytes);
    std::vector<uint8_t> read(DacBytes);
    for (int i = 0; i < DacBytes; ++i) {
        // The mask keeps the values within six bits; larger ones would not come back as written.
        written[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37) & 0x3F);
    }
    HeadlessResult result = RunBody([&] {
        WriteDac(0, written.data(), DacBytes);
        ReadDac(0, read.data(), DacBytes);
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(read, written);
}

// --- Mode sets ----------------------------------------------------------------

struct DefaultCase {
    int entry;
    Rgb rgb;
};

// Well-known entries of the VGA BIOS's 256-colour table.
const DefaultCase GraphicsDefaults[] = {
    {0, {0, 0, 0}},      {1, {0, 0, 42}},     {2, {0, 42, 0}},     {3, {0, 42, 42}},
    {4, {42, 0, 0}},     {5, {42, 0, 42}},    {6, {42, 21, 0}},    {7, {42, 42, 42}},
    {8, {21, 21, 21}},   {9, {21, 21, 63}},   {10, {21, 63, 21}},  {11, {21, 63, 63}},
    {12, {63, 21, 21}},  {13, {63, 21, 63}},  {14, {63, 63, 21}},  {15, {63, 63, 63}},
    {16, {0, 0, 0}},     {20, {14, 14, 14}},  {23, {24, 24, 24}},  {31, {63, 63, 63}},
    {32, {0, 0, 63}},    {33, {16, 0, 63}},   {36, {63, 0, 63}},   {40, {63, 0, 0}},
    {44, {63, 63, 0}},   {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},
    {56, {31, 31, 63}},  {80, {45, 45, 63}},  {104, {0, 0, 28}},   {112, {28, 0, 0}},
    {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},   {184, {16, 0, 0}},
    {200, {8, 8, 16}},   {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},
    {251, {0, 0, 0}},    {255, {0, 0, 0}},
};

TEST(DacTest, Mode13LoadsTheDefaultTableAndClearsGraphicsMemory) {
    uint8_t mode = 0;
    HeadlessResult result = RunBody([&] {
        // The mode is set twice with the memory and entry 0 spoilt in between, so the checks are
        // on the second set: asking for the mode already in force must still clear the memory and
        // reload the table.
        SetVideoMode(GraphicsMode);
        GraphicsWrite(0, 0x55, GraphicsMemoryBytes);
        const uint8_t white[] = {63, 63, 63};
        WriteDac(0, white, 3);
        SetVideoMode(GraphicsMode);
        mode = CurrentVideoMode();
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(mode, GraphicsMode);
    for (const DefaultCase& c : GraphicsDefaults) {
        EXPECT_EQ(DacEntry(c.entry), c.rgb) << "entry " << c.entry;
    }
    // The list above has just three of the last eight entries, so this covers all of 248 to 255.
    for (int entry = 248; entry < DacEntries; ++entry) {
        EXPECT_EQ(DacEntry(entry), (Rgb{0, 0, 0})) << "entry " << entry;
    }
    const uint8_t* graphics = GraphicsMemoryView();
    EXPECT_EQ(std::count(graphics, graphics + GraphicsMemoryBytes, 0), GraphicsMemoryBytes);
}

TEST(DacTest, Mode03BlanksTextMemoryHomesTheCursorAndLoadsTheTextTable) {
    uint8_t mode = 0;
    HeadlessResult result = RunBody([&] {
        SetVideoMode(GraphicsMode);
        const uint8_t cells[] = {'X', 0x4E, 'Y', 0x1F};
        TextWrite(1000, cells, 4);
        // An attribute other than 0x07, so that blanking with the current attribute instead of the
        // default one would show in the check of the cells.
        TextAttribute(0x2F);
        PlaceCursor(30, 20);
        SetVideoMode(TextMode);
        mode = CurrentVideoMode();
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(mode, TextMode);
    for (int i = 0; i < TextMemoryBytes; i += 2) {
        ASSERT_EQ(TextMemoryView()[i], ' ') << i;
        ASSERT_EQ(TextMemoryView()[i + 1], 0x07) << i;
    }
    // Cursor positions count from 1, so home is column 1, row 1.
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
    // Entries 20, 56 and 57 differ from the graphics table, where 20 is (14, 14, 14) and 56 is
    // (31, 31, 63), so a wrong table cannot pass. Entries 0, 1 and 7 are the same in both.
    const DefaultCase textDefaults[] = {{0, {0, 0, 0}},    {1, {0, 0, 42}},    {7, {42, 42, 42}},
                                        {20, {42, 21, 0}}, {56, {21, 21, 21}}, {57, {21, 21, 63}},
                                        {63, {63, 63, 63}}};
    for (const DefaultCase& c : textDefaults) {
        EXPECT_EQ(DacEntry(c.entry), c.rgb) << "entry " << c.entry;
    }
}

TEST(DacTest, DisplayWithoutMode13ChangesNothing) {
    HeadlessScript script;
    script.vga = false;
    script.trace = true;
    uint8_t mode = 0;
    std::vector<uint8_t> dacBefore(DacBytes);
    std::vector<uint8_t> textBefore(TextMemoryBytes);
    HeadlessResult result = RunBody(
        [&] {
            // Colour, text, attribute and cursor are all moved off their defaults first; otherwise
            // a mode set that reset them could go unnoticed.
            const uint8_t colour[] = {1, 2, 3};
            WriteDac(9, colour, 3);
            TextAttribute(0x1E);
            WriteConsole("text");
            PlaceCursor(7, 8);
            std::memcpy(dacBefore.data(), DacView(), DacBytes);
            std::memcpy(textBefore.data(), TextMemoryView(), TextMemoryBytes);
            SetVideoMode(GraphicsMode);
            mode = CurrentVideoMode();
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(mode, TextMode);
    EXPECT_EQ(std::memcmp(DacView(), dacBefore.data(), DacBytes), 0);
    EXPECT_EQ(std::memcmp(TextMemoryView(), textBefore.data(), TextMemoryBytes), 0);
    EXPECT_EQ(CursorColumn(), 7);
    EXPECT_EQ(CursorRow(), 8);
    // The refused request is still traced, once, with the mode asked for in decimal: 19 is 13h.
    std::vector<std::string> sets = TraceOps(result.trace, "SetVideoMode");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Field(sets[0], "mode"), "19");
}

// --- GraphicsWrite ------------------------------------------------------------

struct GraphicsCase {
    int offset, count;
    int written;  // bytes that land
};

void PrintTo(const GraphicsCase& c, std::ostream* out) {
    *out << c.count << " bytes at " << c.offset << ", " << c.written << " land";
}

class GraphicsWriteTest : public testing::TestWithParam<GraphicsCase> {};

// Neither the copied pattern (0x20 to 0xE6) nor the 0xC3 fill contains this value, so an untouched
// byte can't pass for a written one.
constexpr uint8_t Background = 0x11;

// Fills graphics memory without a whole-screen write.
void FillBackground() {
    // One byte, then the other 63999: neither call covers the screen by itself, so the count of
    // whole-screen writes stays put.
    GraphicsWrite(0, Background, 1);
    GraphicsWrite(1, Background, GraphicsMemoryBytes - 1);
}

// Text memory and the colour table as they were before the write.
struct Around {
    std::vector<uint8_t> text = std::vector<uint8_t>(TextMemoryBytes);
    std::vector<uint8_t> dac = std::vector<uint8_t>(DacBytes);

    // Call it inside the run, after SetVideoMode, which reloads the colour table. The vectors
    // already have their full size, which copying to begin() relies on.
    void Take() {
        std::copy(TextMemoryView(), TextMemoryView() + TextMemoryBytes, text.begin());
        std::copy(DacView(), DacView() + DacBytes, dac.begin());
    }
};

// Clipping must drop the tail of the source, not its head: the byte at `offset` is always
// source[0]. Text memory and the colour table are compared as well, so a write running past the
// graphics memory into either of them is caught.
void ExpectWritten(const GraphicsCase& c, const std::vector<uint8_t>& source,
                   const Around& around) {
    EXPECT_TRUE(std::equal(around.text.begin(), around.text.end(), TextMemoryView()));
    EXPECT_TRUE(std::equal(around.dac.begin(), around.dac.end(), DacView()));
    const uint8_t* graphics = GraphicsMemoryView();
    for (int i = 0; i < GraphicsMemoryBytes; ++i) {
        uint8_t expected = Background;
        if (i >= c.offset && i < c.offset + c.written) {
            expected = source[static_cast<size_t>(i - c.offset)];
        }
        ASSERT_EQ(graphics[i], expected) << "byte " << i;
    }
}

TEST_P(GraphicsWriteTest, CopyWritesAtTheOffsetAndDropsBytesPastTheEnd) {
    const GraphicsCase& c = GetParam();
    std::vector<uint8_t> source(static_cast<size_t>(c.count));
    for (size_t i = 0; i < source.size(); ++i) {
        // The period of 199 does not divide the row length of 320, so a copy displaced by a row
        // would not match.
        source[i] = static_cast<uint8_t>(0x20 + i % 199);
    }
    Around around;
    HeadlessResult result = RunBody([&] {
        // The order matters: the mode set clears graphics memory, so the background has to follow
        // it, and the snapshot must come just before the write under test.
        SetVideoMode(GraphicsMode);
        FillBackground();
        around.Take();
        GraphicsWrite(c.offset, source.data(), c.count);
    });
    ASSERT_EQ(result.exitCode, 0);
    ExpectWritten(c, source, around);
}

TEST_P(GraphicsWriteTest, FillWritesAtTheOffsetAndDropsBytesPastTheEnd) {
    const GraphicsCase& c = GetParam();
    Around around;
    HeadlessResult result = RunBody([&] {
        SetVideoMode(GraphicsMode);
        FillBackground();
        around.Take();
        // A byte as the second argument selects the fill; a pointer, as in the copy test, selects
        // the copy.
        GraphicsWrite(c.offset, uint8_t{0xC3}, c.count);
    });
    ASSERT_EQ(result.exitCode, 0);
    ExpectWritten(c, std::vector<uint8_t>(static_cast<size_t>(c.count), 0xC3), around);
}

INSTANTIATE_TEST_SUITE_P(Writes, GraphicsWriteTest,
                         testing::Values(GraphicsCase{0, GraphicsMemoryBytes, GraphicsMemoryBytes},
                                         GraphicsCase{100, 50, 50}, GraphicsCase{319, 2, 2},
                                         GraphicsCase{63990, 10, 10}, GraphicsCase{63990, 20, 10},
                                         GraphicsCase{63999, 5, 1}, GraphicsCase{64000, 5, 0},
                                         GraphicsCase{70000, 5, 0}, GraphicsCase{1, 64000, 63999},
                                         GraphicsCase{500, 0, 0}),
                         [](const testing::TestParamInfo<GraphicsCase>& info) {
                             const GraphicsCase& c = info.param;
                             return "At" + std::to_string(c.offset) + "Write" +
                                    std::to_string(c.count) + "Lands" + std::to_string(c.written);
                         });

TEST(DacTest, GraphicsWriteTraceCarriesOffsetCountChecksumAndFrame) {
    struct Write {
        int offset, count;
        bool fill;
        int frame;  // whole-screen writes so far, this one included
    };
    // A write counts as a frame when it covers the whole screen, by copy or by fill. Starting at 0
    // is not enough (320 bytes leave the frame at 1), nor is reaching the end (63999 bytes from
    // offset 1).
    const Write writes[] = {
        {.offset = 100, .count = 50, .fill = true, .frame = 0},
        {.offset = 0, .count = GraphicsMemoryBytes, .fill = false, .frame = 1},
        {.offset = 0, .count = 320, .fill = true, .frame = 1},
        {.offset = 1, .count = 63999, .fill = false, .frame = 1},
        {.offset = 0, .count = GraphicsMemoryBytes, .fill = true, .frame = 2},
        {.offset = 0, .count = GraphicsMemoryBytes, .fill = false, .frame = 3},
        {.offset = 63990, .count = 20, .fill = true, .frame = 3},
    };
    std::vector<uint8_t> source(GraphicsMemoryBytes);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 13 + i / 320);
    }
    // Starts at a value the counter can't have, so the check fails if the body never gets to the
    // assignment.
    int wholeScreenWrites = -1;
    HeadlessScript script;
    script.trace = true;
    HeadlessResult result = RunBody(
        [&] {
            SetVideoMode(GraphicsMode);
            uint8_t value = 1;
            for (const Write& write : writes) {
                if (write.fill) {
                    // The value goes up with each fill and not with each write, so the four fills
                    // use 1, 2, 3 and 4; the whole-screen fill at index 4 is the one of 3.
                    GraphicsWrite(write.offset, value++, write.count);
                } else {
                    GraphicsWrite(write.offset, source.data(), write.count);
                }
            }
            wholeScreenWrites = WholeScreenWrites();
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(wholeScreenWrites, 3);
    std::vector<std::string> lines = TraceOps(result.trace, "GraphicsWrite");
    // Lines and writes are paired by position below, so the test has to stop here if their numbers
    // differ.
    ASSERT_EQ(lines.size(), std::size(writes));
    for (size_t i = 0; i < lines.size(); ++i) {
        const Write& write = writes[i];
        // The last write runs past the end, 63990 + 20 = 64010, so just its frame is checked, not
        // how a clipped write states its offset and count.
        if (write.offset + write.count <= GraphicsMemoryBytes) {
            EXPECT_EQ(Field(lines[i], "offset"), std::to_string(write.offset)) << i;
            EXPECT_EQ(Field(lines[i], "count"), std::to_string(write.count)) << i;
        }
        EXPECT_EQ(Field(lines[i], "frame"), std::to_string(write.frame)) << i;
    }
    // The checksum is the CRC-32 of the whole screen after the write: 50 bytes
    // of 1 from offset 100 on black, then the screen all 3.
    EXPECT_EQ(Field(lines[0], "crc32"), "6969bd36");
    // A whole-screen fill overwrites everything drawn before it, so this value depends on the fill
    // byte alone.
    EXPECT_EQ(Field(lines[4], "crc32"), "ccb10d5a");
    // The same picture gives the same checksum whatever was there before; a
    // different picture, a different one.
    EXPECT_EQ(Field(lines[5], "crc32"), Field(lines[1], "crc32"));
    // Write 2 replaced the first 320 bytes of the picture from write 1 with the value 2, so the
    // two screens differ in their top row.
    EXPECT_NE(Field(lines[2], "crc32"), Field(lines[1], "crc32"));
}

}  // namespace
