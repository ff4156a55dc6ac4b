// The program sequence on the headless machine: the refusals, the normal
// run's start-up and shutdown, and Ctrl-Break around them.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "app/program.h"
#include "artwork/artwork.h"
#include "headless_run.h"
#include "platform/core/console_text.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

// The letter with its scan code, 1Eh, as a PC keyboard reports it. The tests need no particular
// key, just one that ends the animation.
constexpr BiosKey KeyA{'a', 0x1E};

// For tests that look operations up in the trace. A test that checks just the screen, the cursor
// and the exit code can do with a plain HeadlessScript.
HeadlessScript TracedScript() {
    HeadlessScript script;
    script.trace = true;
    return script;
}

// Rows count from 1 here, as CursorRow counts them, and from 0 in TextRowsAsPlainText, hence row -
// 1. It reads the text memory as it stands now, so call it after the run it is to check and before
// the next one.
std::string ConsoleLine(int row) {
    return TextRowsAsPlainText(TextMemoryView(), row - 1, 1, 80);
}

// Keeps the order and the repeats, so a test can compare a whole sequence and not just what
// occurred in it.
std::vector<std::string> OpNames(const std::string& trace) {
    std::vector<std::string> names;
    for (const std::string& line : TraceLines(trace)) {
        names.push_back(Op(line));
    }
    return names;
}

// A trace without lines gives false as well, so an EXPECT_FALSE on this proves something only when
// the run was traced.
bool HasOp(const std::string& trace, const std::string& op) {
    return !TraceOps(trace, op).empty();
}

// The start needs 192000 bytes, and a refusal shows the shortfall in whole KiB, rounded down:
// 150000 free is 42000 short, and 42000 / 1024 gives 41.
struct MemoryCase {
    int32_t freeBytes;
    int shownKiB;  // -1: the test passes
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same namespace as
// MemoryCase. Without it a failure would print the case as raw bytes.
void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.freeBytes << " bytes free, ";
    if (c.shownKiB < 0) {
        *out << "passes";
    } else {
        *out << "shows " << c.shownKiB << "K";
    }
}

class MemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryTest, RefusesWithTheWholeKiBShortOrPasses) {
    const MemoryCase& c = GetParam();
    HeadlessScript script = TracedScript();
    script.poolBytes = c.freeBytes;
    script.framesMax = 1;  // a start that passes runs the animation: stop it at once
    HeadlessResult result = RunHeadless(script, MainRoutine);
    // A run stopped by framesMax ends with exit code 3, neither the refusal's 1 nor the normal
    // end's 0, so 3 tells that the start got past the memory test. The three blocks taken confirm
    // it.
    if (c.shownKiB < 0) {
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(TraceOps(result.trace, "AllocateBlock").size(), 3u);
        return;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(ConsoleLine(1),
              "\u25A0 (" + std::to_string(c.shownKiB) + "K) of additional memory REQUIRED\n");
    EXPECT_EQ(result.bells, 1);
    // The refusal must come before the program changes anything: no mode set, no block taken, no
    // colour table read, so there is nothing to put back.
    EXPECT_FALSE(HasOp(result.trace, "SetVideoMode"));
    EXPECT_FALSE(HasOp(result.trace, "AllocateBlock"));
    EXPECT_FALSE(HasOp(result.trace, "ReadDac"));
    // The message's own line end took the cursor from row 1 to the start of row 2.
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorColumn(), 1);
}

// The values sit on both sides of each edge. 192000 passes and 191999, one byte short, is refused
// with 0K. 190977 is 1023 short and still shows 0K; 190976 is 1024 short and shows 1K. With
// nothing free, 192000 / 1024 is 187.5, shown as 187K.
INSTANTIATE_TEST_SUITE_P(FreeMemory, MemoryTest,
                         testing::Values(MemoryCase{655360, -1}, MemoryCase{192000, -1},
                                         MemoryCase{191999, 0}, MemoryCase{190977, 0},
                                         MemoryCase{190976, 1}, MemoryCase{189953, 1},
                                         MemoryCase{189952, 2}, MemoryCase{150000, 41},
                                         MemoryCase{0, 187}),
                         [](const testing::TestParamInfo<MemoryCase>& info) {
                             // GoogleTest wants parameter names that are unique and made of
                             // letters, digits and underscores. The byte count differs in every
                             // case, and the -1 of a passing case becomes a word because a minus
                             // sign is not allowed.
                             const MemoryCase& c = info.param;
                             return "Pool" + std::to_string(c.freeBytes) + "Bytes" +
                                    (c.shownKiB < 0 ? std::string("Passes")
                                                    : "Shows" + std::to_string(c.shownKiB) + "K");
                         });

TEST(ShowMessage, BulletAndBlankInGreyThenTheMessageAndLineEndInBlue) {
    HeadlessResult result = RunBody(
        [] {
            // Column 1 of row 5: the message has to appear at the cursor, wherever that is, and
            // not at the top of the screen.
            PlaceCursor(1, 5);
            ShowMessage("VGA REQUIRED");
        },
        TracedScript());
    EXPECT_EQ(result.bells, 1);
    // Character 254 is the filled square of the PC's character set, which ConsoleLine gives back
    // as U+25A0.
    EXPECT_EQ(TextCell(1, 5).character, 254);
    EXPECT_EQ(TextCell(1, 5).attribute, 0x07);
    EXPECT_EQ(TextCell(2, 5).character, ' ');
    EXPECT_EQ(TextCell(2, 5).attribute, 0x07);
    EXPECT_EQ(TextCell(3, 5).character, 'V');
    EXPECT_EQ(TextCell(3, 5).attribute, 0x09);
    EXPECT_EQ(TextCell(14, 5).character, 'D');
    // The line end leaves the cursor at the start of the next row, and the attribute is back at
    // grey for whatever is written next.
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 6);
    EXPECT_EQ(CurrentAttribute(), 0x07);

    // The prefix is one console output; the line end goes out in 09h.
    std::vector<std::string> ops = OpNames(result.trace);
    // Three attribute changes: grey for the prefix, blue for the message and its line end, grey
    // again. Terminate and final come from the end of the run, not from ShowMessage.
    std::vector<std::string> expected = {"PlaceCursor",   "TextAttribute", "WriteConsole",
                                         "TextAttribute", "WriteConsole",  "WriteConsole",
                                         "TextAttribute", "Terminate",     "final"};
    EXPECT_EQ(ops, expected);
    std::vector<std::string> writes = TraceOps(result.trace, "WriteConsole");
    // In hex: the bell (07), the square (FE) and the blank (20). The bell takes up no cell, so the
    // square still lands in column 1.
    EXPECT_EQ(Field(writes[0], "text"), "07fe20");
    EXPECT_EQ(Field(writes[2], "text"), "0d0a");
}

TEST(StartUp, DisplayRefusalLeavesModeThreeWithTheMessageTopLeft) {
    // Whatever mode the run starts in, the refusal ends in mode 3; it does not go back to the
    // starting mode.
    for (uint8_t startMode : {uint8_t{0x03}, uint8_t{0x01}, uint8_t{0x07}}) {
        HeadlessScript script = TracedScript();
        script.vga = false;
        script.startMode = startMode;
        HeadlessResult result = RunHeadless(script, MainRoutine);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(ConsoleLine(1), "\u25A0 VGA REQUIRED\n");
        EXPECT_EQ(TextCell(3, 1).attribute, 0x09);
        EXPECT_EQ(CurrentVideoMode(), TextMode);
        EXPECT_FALSE(HasOp(result.trace, "ReadDac"));
        EXPECT_FALSE(HasOp(result.trace, "WriteDac"));
        EXPECT_FALSE(HasOp(result.trace, "AllocateBlock"));
        // The display test switches to mode 13h, 19 in decimal, and the refusal then switches to
        // mode 3. The size is asserted first because the checks below index both entries.
        std::vector<std::string> modes = TraceOps(result.trace, "SetVideoMode");
        ASSERT_EQ(modes.size(), 2u);
        EXPECT_EQ(Field(modes[0], "mode"), "19");
        EXPECT_EQ(Field(modes[1], "mode"), "3");
    }
}

// Both tests would fail here, so the message shown tells which one runs first. 192000 - 1000 is
// 191000 bytes short, 186 whole KiB.
TEST(StartUp, MemoryIsTestedBeforeTheDisplay) {
    HeadlessScript script = TracedScript();
    script.vga = false;
    script.poolBytes = 1000;
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(ConsoleLine(1), "\u25A0 (186K) of additional memory REQUIRED\n");
    EXPECT_FALSE(HasOp(result.trace, "SetVideoMode"));
}

TEST(StartUp, SavesTheTableThatTheSwitchToModeThirteenLeft) {
    HeadlessScript script = TracedScript();
    script.framesMax = 1;
    HeadlessResult result = RunHeadless(script, MainRoutine);
    std::vector<std::string> reads = TraceOps(result.trace, "ReadDac");
    // One read and no more: a second one, after the scene's palette was set, would no longer see
    // the table to be saved.
    ASSERT_EQ(reads.size(), 1u);
    std::string bytes = Field(reads[0], "bytes");
    // 256 entries of three bytes, each byte two hex digits. An entry is thus six digits, and entry
    // 32 starts at digit 192.
    ASSERT_EQ(bytes.size(), 768u * 2);
    // Entry 32: (0, 0, 63) in the 256-colour default, (21, 0, 0) in text mode.
    EXPECT_EQ(bytes.substr(32 * 6, 6), "00003f");
    // The scene's palette is programmed from entry 0 right after.
    std::vector<std::string> writes = TraceOps(result.trace, "WriteDac");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(Field(writes[0], "start"), "0");
    EXPECT_EQ(Field(writes[0], "bytes").size(), 768u * 2);
}

// A whole run, a key at frame 90, in a console that starts in blue.
class NormalRun : public testing::Test {
  protected:
    // GoogleTest calls this once, before the first test of the suite, so the tests below share one
    // run and must not change what it left.
    static void SetUpTestSuite() {
        HeadlessScript script = TracedScript();
        // A start in mode 2 and in an attribute other than grey shows which of the two the program
        // keeps: it ends in TextMode, but clears the screen in the console's own attribute.
        script.startMode = 0x02;
        script.startAttribute = 0x1E;
        script.keys.push_back({90, KeyA});
        result_ = RunHeadless(script, MainRoutine);
        // The screen, the cursor and the mode belong to the machine and not to the result, so they
        // are copied at once, before another run can change them.
        std::memcpy(text_, TextMemoryView(), TextMemoryBytes);
        cursorColumn_ = CursorColumn();
        cursorRow_ = CursorRow();
        mode_ = CurrentVideoMode();
    }
    static HeadlessResult result_;
    static uint8_t text_[TextMemoryBytes];
    static int cursorColumn_, cursorRow_;
    static uint8_t mode_;
};
HeadlessResult NormalRun::result_;
uint8_t NormalRun::text_[TextMemoryBytes];
int NormalRun::cursorColumn_;
int NormalRun::cursorRow_;
uint8_t NormalRun::mode_;

TEST_F(NormalRun, EndsOnTheFarewellScreenWithTheCursorBelowIt) {
    EXPECT_EQ(result_.exitCode, 0);
    EXPECT_EQ(mode_, TextMode);
    EXPECT_EQ(std::memcmp(text_, FarewellScreen, FarewellScreenBytes), 0);
    // A cell is two bytes, character then attribute, hence the step of 2. Everything below the
    // farewell screen must be blank in the attribute the console started with.
    for (int i = FarewellScreenBytes; i < TextMemoryBytes; i += 2) {
        ASSERT_EQ(text_[i], ' ') << "cell " << i / 2;
        ASSERT_EQ(text_[i + 1], 0x1E) << "cell " << i / 2;
    }
    EXPECT_EQ(cursorColumn_, 1);
    EXPECT_EQ(cursorRow_, 17);
}

// First taken, first released, not the reverse. The addresses are compared pair by pair, since the
// sizes are all equal and could not show a changed order.
TEST_F(NormalRun, ReleasesTheBlocksInTheOrderTheyWereTaken) {
    std::vector<std::string> taken = TraceOps(result_.trace, "AllocateBlock");
    std::vector<std::string> given = TraceOps(result_.trace, "ReleaseBlock");
    ASSERT_EQ(taken.size(), 3u);
    ASSERT_EQ(given.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Field(taken[i], "size"), "64000");
        EXPECT_EQ(Field(given[i], "address"), Field(taken[i], "address"));
        EXPECT_EQ(Field(given[i], "size"), "64000");
    }
    std::vector<std::string> lines = TraceLines(result_.trace);
    // The last trace line tells the free memory at the end: the whole pool again, so nothing
    // stayed allocated.
    EXPECT_EQ(Field(lines.back(), "free"), std::to_string(ShippedPoolBytes));
}

TEST_F(NormalRun, ShutsDownInItsFixedOrder) {
    std::vector<std::string> lines = TraceLines(result_.trace);
    size_t first = 0;
    // The shutdown begins with the first ReleaseBlock. Everything from there to the end of the
    // trace is compared, so an extra operation fails the test too.
    while (first < lines.size() && Op(lines[first]) != "ReleaseBlock") {
        ++first;
    }
    std::vector<std::string> tail;
    for (size_t i = first; i < lines.size(); ++i) {
        tail.push_back(Op(lines[i]));
    }
    std::vector<std::string> expected = {"ReleaseBlock",    "ReleaseBlock", "ReleaseBlock",
                                         "GraphicsWrite",   "WriteDac",     "SetVideoMode",
                                         "ClearTextScreen", "TextWrite",    "PlaceCursor",
                                         "Terminate",       "final"};
    // Asserted, because the checks below reach lines by their distance from the first release:
    // first + 3 is the line after the three releases.
    ASSERT_EQ(tail, expected);
    const std::string& clearGraphics = lines[first + 3];
    EXPECT_EQ(Field(clearGraphics, "offset"), "0");
    EXPECT_EQ(Field(clearGraphics, "count"), "64000");
    // CRC-32 of 64,000 zero bytes.
    EXPECT_EQ(Field(clearGraphics, "crc32"), "7dc291ab");
    // The table written back is the one read after the switch to mode 13h.
    std::string saved = Field(TraceOps(result_.trace, "ReadDac")[0], "bytes");
    EXPECT_EQ(Field(lines[first + 4], "bytes"), saved);
    EXPECT_EQ(Field(lines[first + 5], "mode"), "3");
    // 16 rows of 80 cells at two bytes each are 2560 bytes, which is why the cursor goes to row
    // 17.
    EXPECT_EQ(Field(lines[first + 7], "count"), "2560");
    EXPECT_EQ(Field(lines[first + 8], "col"), "1");
    EXPECT_EQ(Field(lines[first + 8], "row"), "17");
    EXPECT_EQ(Field(lines[first + 9], "code"), "0");
}

TEST(CtrlBreak, BeforeARefusalActsAfterTheBulletAndBlank) {
    HeadlessScript script;
    script.poolBytes = 0;
    // The break is there from the start, but it takes hold only at a console output: the prefix is
    // already on the screen, ^C follows it, and the message itself never appears.
    script.breaks = {0};
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(ConsoleLine(1), "\u25A0 ^C\n");
    EXPECT_EQ(CursorRow(), 2);
}

TEST(CtrlBreak, DuringTheAnimationEndsInModeThirteenWithoutShutDown) {
    HeadlessScript script = TracedScript();
    script.breaks = {5};
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_EQ(result.exitCode, 255);
    // The break ends the program on the spot: still in mode 13h, the blocks not released and no
    // Pause made.
    EXPECT_EQ(CurrentVideoMode(), GraphicsMode);
    EXPECT_FALSE(HasOp(result.trace, "ReleaseBlock"));
    EXPECT_FALSE(HasOp(result.trace, "Pause"));
    // The break takes hold where the program looks for a key, at the frame the script names, and
    // no key comes back.
    std::vector<std::string> takes = TraceOps(result.trace, "TakeKey");
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(Field(takes[0], "result"), "null");
    EXPECT_EQ(Field(takes[0], "frame"), "5");
}

TEST(CtrlBreak, NotedAtShutDownActsAtTheFinalTerminate) {
    // A key at frame 1 fades out by frame 12; ShutDown's clear is write 13.
    HeadlessScript script = TracedScript();
    script.keys.push_back({1, KeyA});
    script.breaks = {13};
    HeadlessResult result = RunHeadless(script, MainRoutine);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(std::memcmp(TextMemoryView(), FarewellScreen, FarewellScreenBytes), 0);
    // The shutdown runs to its end first, so ^C appears where it left the cursor, in the row below
    // the farewell screen.
    EXPECT_EQ(ConsoleLine(17), "^C\n");
    // The program's own Terminate with 0 comes first; the break noted earlier then turns it into a
    // second one with 255, which is the exit code that counts.
    std::vector<std::string> ends = TraceOps(result.trace, "Terminate");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(Field(ends[0], "code"), "0");
    EXPECT_EQ(Field(ends[1], "code"), "255");
}

}  // namespace
