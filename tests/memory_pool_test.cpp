// The memory pool: FreeMemory, AllocateBlock (rounding, first fit from the
// bottom), ReleaseBlock (merging), and the runtime errors 203 and 204.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "headless_run.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

// Tests that read result.trace have to ask for it; the default leaves it off.
HeadlessScript Pool(int32_t bytes, bool trace = false) {
    HeadlessScript script;
    script.poolBytes = bytes;
    script.trace = trace;
    return script;
}

// Two digits make one character: "52756E" gives "Run". An odd digit at the end is ignored, and a
// pair that does not start with a hex digit makes stoi throw.
std::string FromHex(const std::string& hex) {
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return text;
}

// `length` cells of row `row` from `column`, as characters.
std::string ScreenText(int column, int row, int length) {
    // Stays on one row and does not wrap, so column + length must not pass the right edge.
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += static_cast<char>(TextCell(column + i, row).character);
    }
    return text;
}

// "Runtime error <code> at XXXX:XXXX." and a line end, X an uppercase hex digit.
bool IsRuntimeErrorLine(const std::string& text, int code) {
    // The form with a three-digit code is 33 characters long, 31 of them visible, which is why the
    // tests read 31 cells from the screen and add the line end themselves.
    std::string prefix = "Runtime error " + std::to_string(code) + " at ";
    std::string form = prefix + "####:####.\r\n";
    // Equal lengths have to be settled first, since the loop below indexes both strings with one
    // counter.
    if (text.size() != form.size()) {
        return false;
    }
    for (size_t i = 0; i < form.size(); ++i) {
        bool hexDigit = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F');
        if (form[i] == '#' ? !hexDigit : text[i] != form[i]) {
            return false;
        }
    }
    return true;
}

// 300 becomes "012C". Four digits are a minimum width: a value above 65535 would come out longer
// and no longer match the message.
std::string Hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Sizes that are not multiples of eight are reported as they are, 5 as 5, so rounding applies to
// blocks and not to the pool.
TEST(MemoryPoolTest, FreeMemoryIsThePoolSizeAtFirst) {
    for (int32_t bytes : {ShippedPoolBytes, 1000, 8, 5, 0}) {
        // Starts at a value no pool size here equals, so a body that did not run cannot pass for
        // the empty pool.
        int32_t free = -1;
        HeadlessResult result = RunBody([&] { free = FreeMemory(); }, Pool(bytes));
        ASSERT_EQ(result.exitCode, 0);
        EXPECT_EQ(free, bytes);
    }
}

// taken needs more than 16 bits: a request of 65529 takes 65536.
struct RoundingCase {
    uint16_t request;
    int32_t taken;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case in words
// when it fails, in place of its raw bytes.
void PrintTo(const RoundingCase& c, std::ostream* out) {
    *out << c.request << " bytes asked, " << c.taken << " taken";
}

class RoundingTest : public testing::TestWithParam<RoundingCase> {};

// Measures the rounding twice, by the drop in free memory and by where the following block starts.
// The two must agree, or there would be a gap or an overlap between the blocks.
TEST_P(RoundingTest, TakesTheSizeRoundedUpToEight) {
    const RoundingCase& c = GetParam();
    int32_t before = 0, afterFirst = 0, afterSecond = 0;
    long distance = 0;
    HeadlessResult result = RunBody(
        [&] {
            before = FreeMemory();
            uint8_t* first = AllocateBlock(c.request);
            afterFirst = FreeMemory();
            // Serves as a marker: its address is the end of the first block. One byte takes 8
            // itself.
            uint8_t* second = AllocateBlock(1);
            afterSecond = FreeMemory();
            distance = static_cast<long>(second - first);
        },
        Pool(ShippedPoolBytes, true));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(before - afterFirst, c.taken);
    EXPECT_EQ(afterFirst - afterSecond, 8);
    EXPECT_EQ(distance, c.taken);  // contiguous, the next block right after
    std::vector<std::string> allocations = TraceOps(result.trace, "AllocateBlock");
    ASSERT_EQ(allocations.size(), 2u);
    // The trace keeps the size as asked, not as rounded, and its addresses count from the bottom
    // of the pool, so the second one equals the first block's taken size.
    EXPECT_EQ(Field(allocations[0], "size"), std::to_string(c.request));
    EXPECT_EQ(Field(allocations[0], "address"), "0");
    EXPECT_EQ(Field(allocations[1], "address"), std::to_string(c.taken));
}

// Requests just below, on and just above a multiple of eight, with two at the top of the 16-bit
// range. A request of 0 still takes 8 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundingTest,
                         testing::Values(RoundingCase{0, 8}, RoundingCase{1, 8}, RoundingCase{7, 8},
                                         RoundingCase{8, 8}, RoundingCase{9, 16},
                                         RoundingCase{100, 104}, RoundingCase{4096, 4096},
                                         RoundingCase{65529, 65536}, RoundingCase{65535, 65536}),
                         [](const testing::TestParamInfo<RoundingCase>& info) {
                             // GoogleTest needs unique names of letters, digits and underscores,
                             // such as "Request9Takes16".
                             return "Request" + std::to_string(info.param.request) + "Takes" +
                                    std::to_string(info.param.taken);
                         });

TEST(MemoryPoolTest, FirstFitFromTheBottomNotTheBestFit) {
    // Holes of 128 bytes at 0 and 48 bytes at 160: a 40-byte request fits
    // both; first fit takes the bottom one.
    std::vector<long> offsets;
    HeadlessResult result = RunBody(
        [&] {
            uint8_t* base = AllocateBlock(128);
            // This block and the 32-byte one after the second hole stay in use. They keep the
            // holes from merging with each other or with the free space that starts at 240.
            AllocateBlock(32);
            uint8_t* hole2 = AllocateBlock(48);
            AllocateBlock(32);
            ReleaseBlock(base, 128);
            ReleaseBlock(hole2, 48);
            auto offset = [&](uint8_t* p) { return static_cast<long>(p - base); };
            // Best fit would take the 48-byte hole at 160 here. First fit gives 0 and leaves 88
            // bytes at 40, which the next request uses up, so the 48 bytes after that must come
            // from 160 and the last 8 from 240.
            offsets.push_back(offset(AllocateBlock(40)));  // bottom hole
            offsets.push_back(offset(AllocateBlock(88)));  // the rest of it, exactly
            offsets.push_back(offset(AllocateBlock(48)));  // the second hole
            offsets.push_back(offset(AllocateBlock(8)));   // past the last used block
        },
        Pool(1024));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(offsets, (std::vector<long>{0, 40, 160, 240}));
}

TEST(MemoryPoolTest, TraceAddressesArePoolOffsets) {
    HeadlessResult result = RunBody(
        [] {
            uint8_t* a = AllocateBlock(24);
            uint8_t* b = AllocateBlock(10);
            ReleaseBlock(a, 24);
            // Released with the size asked for, 10, though 16 were taken. The trace shows the 10,
            // and the final 4096 free shows that the full 16 came back.
            ReleaseBlock(b, 10);
        },
        Pool(4096, true));
    ASSERT_EQ(result.exitCode, 0);
    std::vector<std::string> allocations = TraceOps(result.trace, "AllocateBlock");
    std::vector<std::string> releases = TraceOps(result.trace, "ReleaseBlock");
    ASSERT_EQ(allocations.size(), 2u);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(Field(allocations[0], "address"), "0");
    EXPECT_EQ(Field(allocations[1], "address"), "24");
    EXPECT_EQ(Field(releases[0], "address"), "0");
    EXPECT_EQ(Field(releases[0], "size"), "24");
    EXPECT_EQ(Field(releases[1], "address"), "24");
    EXPECT_EQ(Field(releases[1], "size"), "10");
    std::vector<std::string> final = TraceOps(result.trace, "final");
    ASSERT_EQ(final.size(), 1u);
    EXPECT_EQ(Field(final[0], "free"), "4096");
}

// The release order as a name: {2, 0, 1} is "ThirdFirstSecond".
std::string ReleaseOrderName(const testing::TestParamInfo<std::array<int, 3>>& info) {
    const char* const blocks[] = {"First", "Second", "Third"};
    std::string name;
    for (int index : info.param) {
        name += blocks[index];
    }
    return name;
}

class MergeTest : public testing::TestWithParam<std::array<int, 3>> {};

// The fourth block stays in use up to the end of the pool, so the 96 bytes can only come from the
// three freed blocks joined.
TEST_P(MergeTest, FreedNeighboursMergeIntoOneBlock) {
    // Four 32-byte blocks fill the pool; the first three are released in the
    // order given, then 96 bytes must fit at the bottom.
    const std::array<int, 3>& order = GetParam();
    int32_t freeBefore = -1, freeMerged = -1, freeAfter = -1;
    long offset = -1;
    HeadlessResult result = RunBody(
        [&] {
            uint8_t* blocks[4];
            for (uint8_t*& block : blocks) {
                block = AllocateBlock(32);
            }
            freeBefore = FreeMemory();
            for (int index : order) {
                ReleaseBlock(blocks[index], 32);
            }
            freeMerged = FreeMemory();
            // Were the pieces still separate, this call would end the run with error 203, and the
            // exit code would tell it apart from a wrong offset.
            offset = static_cast<long>(AllocateBlock(96) - blocks[0]);
            freeAfter = FreeMemory();
        },
        Pool(128));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(freeBefore, 0);
    EXPECT_EQ(freeMerged, 96);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(freeAfter, 0);
}

// The six orders together make a freed block meet a free neighbour below it, above it and on both
// sides: in {0, 2, 1} the last release closes the gap between two free blocks.
INSTANTIATE_TEST_SUITE_P(Orders, MergeTest,
                         testing::Values(std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 1},
                                         std::array<int, 3>{1, 0, 2}, std::array<int, 3>{1, 2, 0},
                                         std::array<int, 3>{2, 0, 1}, std::array<int, 3>{2, 1, 0}),
                         ReleaseOrderName);

TEST(MemoryPoolTest, MiddleBlockMergesWithTheFreeSpaceAbove) {
    int32_t freeMerged = -1;
    long offset = -1;
    HeadlessResult result = RunBody(
        [&] {
            uint8_t* a = AllocateBlock(64);
            uint8_t* b = AllocateBlock(64);
            uint8_t* c = AllocateBlock(64);
            ReleaseBlock(c, 64);  // merges with the 64 free bytes at the top
            // The free space above now starts at 128, so this release extends it down to 64: 128 +
            // 64 = 192 bytes, which the request below takes whole.
            ReleaseBlock(b, 64);
            freeMerged = FreeMemory();
            offset = static_cast<long>(AllocateBlock(192) - a);
        },
        Pool(256));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(freeMerged, 192);
    EXPECT_EQ(offset, 64);
}

// Tells the sum that FreeMemory gives from the largest block that can be had: the middle block is
// still in use and keeps the two holes apart.
TEST(MemoryPoolTest, SeparateHolesDoNotAddUpToOneBlock) {
    // 64 bytes free, but as two 32-byte holes: a 64-byte block cannot fit.
    int32_t free = -1;
    HeadlessResult result = RunBody(
        [&] {
            uint8_t* blocks[3];
            for (uint8_t*& block : blocks) {
                block = AllocateBlock(32);
            }
            ReleaseBlock(blocks[0], 32);
            ReleaseBlock(blocks[2], 32);
            // Has to be read before the next request, which ends the run. The variable lives
            // outside the body, so its value can still be checked afterwards.
            free = FreeMemory();
            AllocateBlock(64);
        },
        Pool(96));
    EXPECT_EQ(free, 64);
    EXPECT_EQ(result.exitCode, 203);
}

// exitCode is 0 when the request fits and 203 when it does not.
struct PoolSizeCase {
    int32_t poolBytes;
    uint16_t request;
    int exitCode;
};

void PrintTo(const PoolSizeCase& c, std::ostream* out) {
    *out << c.request << " bytes asked of a pool of " << c.poolBytes << ", exit " << c.exitCode;
}

class PoolSizeTest : public testing::TestWithParam<PoolSizeCase> {};

TEST_P(PoolSizeTest, TheWholePoolAndNoMoreCanBeTaken) {
    const PoolSizeCase& c = GetParam();
    HeadlessResult result = RunBody([&] { AllocateBlock(c.request); }, Pool(c.poolBytes));
    EXPECT_EQ(result.exitCode, c.exitCode);
}

// What decides is the rounded size against the pool: 41 becomes 48, which fails in a pool of 44
// although 41 would fit, and passes in one of 48. In the same way 65535 becomes 65536, one byte
// more than a pool of 65535 has.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PoolSizeTest,
    testing::Values(PoolSizeCase{40, 40, 0}, PoolSizeCase{40, 33, 0}, PoolSizeCase{40, 41, 203},
                    PoolSizeCase{44, 41, 203}, PoolSizeCase{48, 41, 0}, PoolSizeCase{0, 1, 203},
                    PoolSizeCase{ShippedPoolBytes, 65535, 0}, PoolSizeCase{65535, 65535, 203}),
    [](const testing::TestParamInfo<PoolSizeCase>& info) {
        const PoolSizeCase& c = info.param;
        return "Pool" + std::to_string(c.poolBytes) + "Request" + std::to_string(c.request) +
               (c.exitCode == 0 ? std::string("Fits") : "IsError" + std::to_string(c.exitCode));
    });

// A request that fails does not hand back null to the caller: it writes the message at the cursor
// in the current colours and ends the run, which the flag, the screen and the trace show in turn.
TEST(MemoryPoolTest, RequestThePoolCannotMeetIsRuntimeError203) {
    bool returned = false;
    HeadlessResult result = RunBody(
        [&] {
            // A colour and a position unlike the usual ones, so the message can be seen to use
            // both.
            TextAttribute(0x4E);
            PlaceCursor(5, 10);
            AllocateBlock(200);
            returned = true;
        },
        Pool(64, true));
    EXPECT_FALSE(returned);
    EXPECT_EQ(result.exitCode, 203);

    std::string shown = ScreenText(5, 10, 31);
    EXPECT_TRUE(IsRuntimeErrorLine(shown + "\r\n", 203)) << shown;
    EXPECT_EQ(TextCell(5, 10).attribute, 0x4E);
    // The 31 characters fill columns 5 to 35, and the line end moves the cursor without drawing
    // anything in column 36.
    EXPECT_EQ(TextCell(36, 10).character, ' ');
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 11);

    std::vector<std::string> ops = TraceOperations(result.trace);
    ASSERT_GE(ops.size(), 3u);
    // The run's last three operations in order: the request that failed, the message, the end. The
    // size check above keeps ops.end() - 3 inside the vector.
    std::vector<std::string> tail(ops.end() - 3, ops.end());
    EXPECT_EQ(Field(tail[0], "op"), "AllocateBlock");
    EXPECT_EQ(Field(tail[0], "size"), "200");
    EXPECT_EQ(Field(tail[0], "address"), "null");
    EXPECT_EQ(Field(tail[1], "op"), "WriteConsole");
    // The trace holds the text as hex digits, which includes the line end that the screen cannot
    // show.
    EXPECT_TRUE(IsRuntimeErrorLine(FromHex(Field(tail[1], "text")), 203)) << Field(tail[1], "text");
    EXPECT_EQ(Field(tail[2], "op"), "Terminate");
    EXPECT_EQ(Field(tail[2], "code"), "203");
}

// The first four digits of the address in the message are the source line of the call, in hex.
TEST(MemoryPoolTest, RuntimeErrorNamesTheCallingLine) {
    int line = 0;
    HeadlessResult result = RunBody(
        [&] {
            // Must stay directly above the call, as the + 1 counts on it.
            line = __LINE__ + 1;
            AllocateBlock(16);
        },
        Pool(8));
    ASSERT_EQ(result.exitCode, 203);
    // 21 characters of text, 4 digits and the colon make 26. The second half of the address is
    // left out of the comparison.
    EXPECT_EQ(ScreenText(1, 1, 26), "Runtime error 203 at " + Hex4(line) + ":");
}

enum class BadRelease { Interior, Twice, Null, Outside, NeverAllocated };

// Used for both the failure text and the test names, so the results must be distinct and without
// spaces.
const char* NameOf(BadRelease release) {
    switch (release) {
        case BadRelease::Interior:
            return "Interior";
        case BadRelease::Twice:
            return "Twice";
        case BadRelease::Null:
            return "Null";
        case BadRelease::Outside:
            return "Outside";
        case BadRelease::NeverAllocated:
            return "NeverAllocated";
    }
    // Reached only by a value that is none of the enumerators; it also gives the function a result
    // on that path.
    return "Unknown";
}

void PrintTo(BadRelease release, std::ostream* out) {
    *out << NameOf(release);
}

class BadReleaseTest : public testing::TestWithParam<BadRelease> {};

// Each case breaks the rule that a release must name the start of a block in use, and each must
// stop the run at that call with error 204.
TEST_P(BadReleaseTest, IsRuntimeError204) {
    bool returned = false;
    uint8_t outside[16] = {};
    HeadlessResult result = RunBody(
        [&] {
            uint8_t* a = AllocateBlock(32);
            uint8_t* b = AllocateBlock(32);
            // Leaves a in use at 0 and free space from 32 on, the ground on which the cases below
            // differ.
            ReleaseBlock(b, 32);
            PlaceCursor(1, 25);
            switch (GetParam()) {
                case BadRelease::Interior:
                    // A multiple of eight and inside a block in use, so what is wrong is only that
                    // no block starts there.
                    ReleaseBlock(a + 8, 8);
                    break;
                case BadRelease::Twice:
                    ReleaseBlock(a, 32);
                    // The first release is valid and succeeds; the error has to come from the
                    // second.
                    ReleaseBlock(a, 32);
                    break;
                case BadRelease::Null:
                    ReleaseBlock(nullptr, 8);
                    break;
                case BadRelease::Outside:
                    // A real array with the right size, but not part of the pool.
                    ReleaseBlock(outside, 16);
                    break;
                case BadRelease::NeverAllocated:
                    ReleaseBlock(b, 32);  // free space, released already
                    break;
            }
            returned = true;
        },
        Pool(1024, true));
    EXPECT_FALSE(returned);
    EXPECT_EQ(result.exitCode, 204);
    // Written on the last row: the line end scrolls it up one row.
    std::string shown = ScreenText(1, 24, 31);
    EXPECT_TRUE(IsRuntimeErrorLine(shown + "\r\n", 204)) << shown;
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 25);

    std::vector<std::string> ops = TraceOperations(result.trace);
    ASSERT_GE(ops.size(), 3u);
    std::vector<std::string> tail(ops.end() - 3, ops.end());
    // The release is traced although it fails, ahead of the message and the end of the run.
    EXPECT_EQ(Field(tail[0], "op"), "ReleaseBlock");
    EXPECT_EQ(Field(tail[1], "op"), "WriteConsole");
    EXPECT_TRUE(IsRuntimeErrorLine(FromHex(Field(tail[1], "text")), 204)) << Field(tail[1], "text");
    EXPECT_EQ(Field(tail[2], "op"), "Terminate");
    EXPECT_EQ(Field(tail[2], "code"), "204");
}

INSTANTIATE_TEST_SUITE_P(Releases, BadReleaseTest,
                         testing::Values(BadRelease::Interior, BadRelease::Twice, BadRelease::Null,
                                         BadRelease::Outside, BadRelease::NeverAllocated),
                         [](const testing::TestParamInfo<BadRelease>& info) {
                             return std::string(NameOf(info.param));
                         });

// Fills each block with its own value, checks them after the last write, so that a later block
// running into an earlier one would show, and then gives everything back.
TEST(MemoryPoolTest, BlocksAreWritableOverTheirWholeSizeAndDoNotOverlap) {
    const uint16_t sizes[] = {1, 8, 13, 64, 7, 250, 3};
    bool intact = false;
    HeadlessResult result = RunBody(
        [&] {
            std::vector<std::pair<uint8_t*, uint16_t>> blocks;
            for (uint16_t size : sizes) {
                uint8_t* block = AllocateBlock(size);
                // The value is the block's place counted from one, 1 to 7, so no two blocks share
                // it and fresh zero bytes would not match.
                std::memset(block, static_cast<int>(blocks.size() + 1), size);
                blocks.emplace_back(block, size);
            }
            // The last block ends exactly at the end of the pool.
            uint16_t rest = static_cast<uint16_t>(FreeMemory());
            uint8_t* last = AllocateBlock(rest);
            // Differs from the values 1 to 7, so a write that reached back into an earlier block
            // would be noticed.
            std::memset(last, 0xEE, rest);
            intact = FreeMemory() == 0;
            for (size_t i = 0; i < blocks.size(); ++i) {
                const auto& [block, size] = blocks[i];
                // Only the bytes asked for are checked, not those added by rounding, which were
                // not written.
                intact = intact && std::all_of(block, block + size, [&](uint8_t byte) {
                             return byte == static_cast<uint8_t>(i + 1);
                         });
            }
            for (const auto& [block, size] : blocks) {
                ReleaseBlock(block, size);
            }
            ReleaseBlock(last, rest);
            // The full 1024 must be free again, so the bytes added by rounding came back as well.
            intact = intact && FreeMemory() == 1024;
        },
        Pool(1024));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_TRUE(intact);
}

}  // namespace
