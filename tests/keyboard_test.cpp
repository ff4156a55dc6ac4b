// The keyboard: KeyWaiting and TakeKey over the BIOS queue (extended keys,
// a full queue, order), Ctrl-Break wherever it is acted on, and the key
// table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "headless_run.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/shared/bios_keys.h"

namespace {

// The character comes first, then the scan code. A zero character marks an extended key, which
// TakeKey hands out over two calls, 0 and then the scan code; KeyA yields just its character.
constexpr BiosKey KeyA{'a', 0x1E};
constexpr BiosKey KeyLeft{0, 0x4B};
constexpr BiosKey KeyF1{0, 0x3B};

// The ops of the trace in order, without the final state.
TEST(KeyboardTest, ExtendedKeyGivesZeroThenItsScanCode) {
    HeadlessScript script;
    script.keys = {{0, KeyLeft}};
    std::vector<int> seen;
    HeadlessResult result = RunBody(
        [&] {
            // The calls alternate so that the state between the two halves shows. After the first
            // TakeKey returns 0, KeyWaiting must still say 1, because the scan code 0x4B is owed;
            // only the second TakeKey empties the queue. KeyWaiting's answers go into the same int
            // list as 1 and 0.
            seen.push_back(KeyWaiting());
            seen.push_back(TakeKey());
            seen.push_back(KeyWaiting());
            seen.push_back(TakeKey());
            seen.push_back(KeyWaiting());
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0x4B, 0}));
}

TEST(KeyboardTest, OrdinaryAndExtendedKeystrokeTakeThreeCalls) {
    HeadlessScript script;
    script.keys = {{0, KeyA}, {0, KeyF1}};
    std::vector<int> taken;
    // Starts at the opposite of the expected value, so a body that never ran cannot pass.
    bool waitingAfter = true;
    HeadlessResult result = RunBody(
        [&] {
            // Relies on KeyWaiting staying true between the two halves of an extended key. If it
            // went false after the 0 of F1, the loop would stop with 0x3B untaken.
            while (KeyWaiting()) {
                taken.push_back(TakeKey());
            }
            waitingAfter = KeyWaiting();
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(taken, (std::vector<int>{'a', 0, 0x3B}));
    EXPECT_FALSE(waitingAfter);
}

TEST(KeyboardTest, NothingWaitingAtFirst) {
    bool waiting = true;
    HeadlessResult result = RunBody([&] { waiting = KeyWaiting(); });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_FALSE(waiting);
}

// With an empty queue and no scripted key to come, TakeKey would wait for ever. The headless run
// ends with exit code 3 instead, and control does not come back to the body, so `returned` keeps
// its first value.
TEST(KeyboardTest, TakeKeyWithNothingComingEndsTheHeadlessRun) {
    bool returned = false;
    HeadlessResult result = RunBody([&] {
        TakeKey();
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(result.exitCode, 3);
}

// Keystrokes 'a', 'b', ... for the queue tests.
BiosKey Letter(int index) {
    // Index 0 gives 'a' and index 16 gives 'q'. No character here is zero, so each keystroke takes
    // exactly one TakeKey call and the counts in the queue tests are counts of keystrokes.
    return {static_cast<uint8_t>('a' + index), 0};
}

// The queue holds 15 keystrokes. 'a' to 'o' fit, the push of 'p' is refused with one bell, and the
// keys already queued stay as they were, so the new key is lost and not the oldest.
TEST(KeyboardTest, FullQueueDropsTheSixteenthAndRingsTheBell) {
    std::vector<int> taken;
    HeadlessResult result = RunBody([&] {
        for (int i = 0; i < 16; ++i) {
            PushKeystroke(Letter(i).character, Letter(i).scanCode);
        }
        while (KeyWaiting()) {
            taken.push_back(TakeKey());
        }
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.bells, 1);
    ASSERT_EQ(taken.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(taken[static_cast<size_t>(i)], 'a' + i);
    }
}

// All 17 keys are due at once, so they meet the same limit as keys pushed by the body. 'p' and 'q'
// find the queue full and ring one bell each, which leaves 15 keys ending in 'o', 'a' + 14.
TEST(KeyboardTest, ScriptedKeysBeyondTheQueueAreDroppedWithABell) {
    HeadlessScript script;
    for (int i = 0; i < 17; ++i) {
        script.keys.push_back({0, Letter(i)});
    }
    int count = 0;
    int last = 0;
    HeadlessResult result = RunBody(
        [&] {
            while (KeyWaiting()) {
                last = TakeKey();
                ++count;
            }
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.bells, 2);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(last, 'a' + 14);
}

TEST(KeyboardTest, KeysComeOutInOrderAcrossTheRingsWrap) {
    // Rounds of pushes and takes that walk the ring's head all the way round
    // more than once, with the queue full at times.
    struct Round {
        int pushes, takes;
    };
    // The keys left waiting after each round are 4, 0, 8, 0, 2 and 0. The second, fourth and sixth
    // rounds push up to exactly 15 (4 + 11, 8 + 7, 2 + 13), and so does the third from empty, so
    // the limit is reached but not passed and no bell rings. Pushes and takes both total 59; a
    // changed round must keep that balance, or `taken` and `pushed` will differ in length.
    const Round rounds[] = {{10, 6}, {11, 15}, {15, 7}, {7, 15}, {3, 1}, {13, 15}};
    std::vector<int> taken;
    std::vector<int> pushed;
    HeadlessResult result = RunBody([&] {
        int next = 0;
        for (const Round& round : rounds) {
            for (int i = 0; i < round.pushes; ++i, ++next) {
                // Adding 1 keeps the character away from zero, which would make the key an
                // extended one and use up two of the counted takes. The first key is {1, 0} and
                // the last, with `next` at 58, is {59, 58}.
                BiosKey key{static_cast<uint8_t>(1 + next % 200), static_cast<uint8_t>(next)};
                pushed.push_back(key.character);
                PushKeystroke(key.character, key.scanCode);
            }
            for (int i = 0; i < round.takes; ++i) {
                taken.push_back(TakeKey());
            }
        }
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.bells, 0);
    EXPECT_EQ(taken, pushed);
}

TEST(KeyboardTest, ExtendedKeyAcrossTheWrapKeepsItsScanCode) {
    std::vector<int> taken;
    HeadlessResult result = RunBody([&] {
        // Each push is taken at once, so the queue is empty after every turn while its head still
        // moves on by one slot.
        for (int i = 0; i < 14; ++i) {
            PushKeystroke('x', 0x2D);
            TakeKey();
        }
        // The head is now at the ring's last slot: the extended key sits there,
        // the next one wraps to the first slot.
        PushKeystroke(KeyLeft.character, KeyLeft.scanCode);
        PushKeystroke(KeyA.character, KeyA.scanCode);
        // Two keystrokes need three calls: 0 and 0x4B for the left arrow, then 'a'. The owed scan
        // code must come before the next keystroke, though that one sits on the other side of the
        // wrap.
        for (int i = 0; i < 3; ++i) {
            taken.push_back(TakeKey());
        }
    });
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(taken, (std::vector<int>{0, 0x4B, 'a'}));
}

// --- The Pause key ---------------------------------------------------------------

// Wherever the program reaches the machine next, the Pause key holds it there
// until the next key, which nothing then sees.
struct HoldCase {
    // Doubles as the last part of the test's name, so it must be unique among the cases and hold
    // only letters and digits, as googletest requires.
    const char* name;
    void (*operation)();
};

// Googletest finds this overload by the argument's type and uses it to show the parameter in its
// messages, in place of a dump of the struct's bytes.
void PrintTo(const HoldCase& c, std::ostream* out) {
    *out << c.name;
}

const uint8_t Row[ScreenWidth] = {};

// The lambdas capture nothing, which lets them convert to the plain function pointer in HoldCase.
// GraphicsWrite appears in both its forms, with a single byte value and with a pointer to a row of
// bytes.
const HoldCase HoldCases[] = {
    {"KeyWaiting", [] { KeyWaiting(); }},
    {"Pause", [] { Pause(10); }},
    {"WholeScreenWrite", [] { GraphicsWrite(0, uint8_t{1}, GraphicsMemoryBytes); }},
    {"RowWrite", [] { GraphicsWrite(0, Row, ScreenWidth); }},
};

class HoldTest : public testing::TestWithParam<HoldCase> {};

TEST_P(HoldTest, TheNextOperationHoldsUntilAKeyAndSwallowsIt) {
    HeadlessScript script;
    std::string trace;
    // The sink gathers the trace while the body is still running, so the body itself can look up
    // what has been traced so far.
    script.traceSink = [&trace](std::string_view line) { trace += line; };
    script.keys = {{5, KeyA}};
    bool releasedInTheOperation = false;
    bool waitingAfter = true;
    HeadlessResult result = RunBody(
        [&] {
            PushKeystroke(PauseKey.character, PauseKey.scanCode);
            GetParam().operation();
            // This must be read before the KeyWaiting below. That call also reaches the machine
            // and could be the one that sits out the hold, which would hide an operation that had
            // let the Pause key pass.
            releasedInTheOperation = !TraceOps(trace, "PauseReleased").empty();
            waitingAfter = KeyWaiting();
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_TRUE(releasedInTheOperation);
    std::vector<std::string> released = TraceOps(trace, "PauseReleased");
    ASSERT_EQ(released.size(), 1u);
    // The trace writes the character as a decimal number, and 97 is 'a'. The releasing key is thus
    // recorded in the trace, although KeyWaiting afterwards finds nothing.
    EXPECT_EQ(Field(released[0], "character"), "97");
    EXPECT_EQ(TraceOps(trace, "PauseHeld").size(), 1u);
    EXPECT_FALSE(waitingAfter);
}

INSTANTIATE_TEST_SUITE_P(Operations, HoldTest, testing::ValuesIn(HoldCases),
                         [](const testing::TestParamInfo<HoldCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KeyboardTest, KeysOnlyTheEnhancedReadReturnsAreTakenOutUnseen) {
    HeadlessScript script;
    // The positions matter. The codes 0x85 and 0x86 stand in front of 'a', so KeyWaiting has to
    // remove them and look further, or the loop would end with nothing taken. The 0x8C stands
    // last, so KeyWaiting has to answer false for it, or TakeKey would be called with no key to
    // come and the exit code would not be 0.
    script.keys = {{0, {0, 0x85}}, {0, {0, 0x86}}, {0, KeyA}, {0, {0, 0x8C}}};
    std::vector<int> taken;
    HeadlessResult result = RunBody(
        [&] {
            while (KeyWaiting()) {
                taken.push_back(TakeKey());
            }
        },
        script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(taken, std::vector<int>{'a'});
}

// --- Ctrl-Break ---------------------------------------------------------------

enum class BreakSource { Script, Body };

// For BreakSource::Body the script holds no break, so a test must also call NoteBreakFrom with the
// same source at the start of its body. The trace is switched on for both, as the tests read
// result.trace.
HeadlessScript BreakScript(BreakSource source) {
    HeadlessScript script;
    script.trace = true;
    if (source == BreakSource::Script) {
        script.breaks = {0};
    }
    return script;
}

// Does nothing for a scripted break, so each run has exactly one break whichever source it tests.
void NoteBreakFrom(BreakSource source) {
    if (source == BreakSource::Body) {
        NoteBreak();
    }
}

void PrintTo(BreakSource source, std::ostream* out) {
    *out << (source == BreakSource::Script ? "a scripted break" : "NoteBreak in the body");
}

class BreakTest : public testing::TestWithParam<BreakSource> {};

TEST_P(BreakTest, KeyWaitingReportsTheBreaksKeystroke) {
    HeadlessScript script = BreakScript(GetParam());
    bool waiting = false;
    HeadlessResult result = RunBody(
        [&] {
            NoteBreakFrom(GetParam());
            waiting = KeyWaiting();
            // A second look shows that the first one did not act on the break: had it ended the
            // program, the trace would hold one KeyWaiting and not two.
            KeyWaiting();
        },
        script);
    EXPECT_TRUE(waiting);
    // KeyWaiting only looks; the break is acted on when the program ends.
    EXPECT_EQ(TraceOps(result.trace, "KeyWaiting").size(), 2u);
    EXPECT_EQ(result.exitCode, 255);
}

TEST_P(BreakTest, TakeKeyEndsWithCaretCAndExit255) {
    HeadlessScript script = BreakScript(GetParam());
    // Both keys are queued as well, yet TakeKey returns neither: the break goes ahead of keys
    // already waiting.
    script.keys = {{0, KeyA}, {0, KeyF1}};
    bool returned = false;
    HeadlessResult result = RunBody(
        [&] {
            NoteBreakFrom(GetParam());
            // The colour and the position are set to known values first, so the checks can tell
            // that the ^C is written at the cursor in the current attribute: '^' at column 3 and
            // 'C' at column 4 of row 4, then the cursor at column 1 of row 5.
            TextAttribute(0x2A);
            PlaceCursor(3, 4);
            TakeKey();
            returned = true;
        },
        script);
    EXPECT_FALSE(returned);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(TextCell(3, 4).character, '^');
    EXPECT_EQ(TextCell(3, 4).attribute, 0x2A);
    EXPECT_EQ(TextCell(4, 4).character, 'C');
    EXPECT_EQ(TextCell(4, 4).attribute, 0x2A);
    EXPECT_EQ(TextCell(5, 4).character, ' ');
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 5);

    // Only the last three operations are compared, since the body's own set-up calls come before
    // them. The size check has to precede `ops.end() - 3`, which would be invalid on a shorter
    // list.
    std::vector<std::string> ops = TraceOperations(result.trace);
    ASSERT_GE(ops.size(), 3u);
    std::vector<std::string> tail(ops.end() - 3, ops.end());
    EXPECT_EQ(Op(tail[0]), "TakeKey");
    EXPECT_EQ(Field(tail[0], "result"), "null");
    EXPECT_EQ(Op(tail[1]), "WriteConsole");
    // The trace gives console text as hex bytes: 5e is '^', 43 is 'C', and 0d 0a are the carriage
    // return and line feed that move the cursor to the next row.
    EXPECT_EQ(Field(tail[1], "text"), "5e430d0a");
    EXPECT_EQ(Op(tail[2]), "Terminate");
    EXPECT_EQ(Field(tail[2], "code"), "255");
    EXPECT_EQ(TraceOps(result.trace, "TakeKey").size(), 1u);
}

TEST_P(BreakTest, ActsAtTheEndOfTheNextConsoleOutput) {
    HeadlessScript script = BreakScript(GetParam());
    bool returned = false;
    HeadlessResult result = RunBody(
        [&] {
            NoteBreakFrom(GetParam());
            TextAttribute(0x07);
            // The text is written whole before the break is acted on, so "Hi" fills columns 1 and
            // 2 and the ^C follows in columns 3 and 4. WriteConsole then does not return to the
            // body.
            WriteConsole("Hi");
            returned = true;
        },
        script);
    EXPECT_FALSE(returned);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(TextCell(1, 1).character, 'H');
    EXPECT_EQ(TextCell(2, 1).character, 'i');
    EXPECT_EQ(TextCell(3, 1).character, '^');
    EXPECT_EQ(TextCell(4, 1).character, 'C');
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 2);

    std::vector<std::string> ops = TraceOperations(result.trace);
    ASSERT_GE(ops.size(), 3u);
    std::vector<std::string> tail(ops.end() - 3, ops.end());
    EXPECT_EQ(Op(tail[0]), "WriteConsole");
    EXPECT_EQ(Field(tail[0], "text"), "4869");
    EXPECT_EQ(Op(tail[1]), "WriteConsole");
    EXPECT_EQ(Field(tail[1], "text"), "5e430d0a");
    EXPECT_EQ(Op(tail[2]), "Terminate");
    EXPECT_EQ(Field(tail[2], "code"), "255");
}

TEST_P(BreakTest, OperationsOtherThanKeysAndConsoleLetItWait) {
    HeadlessScript script = BreakScript(GetParam());
    bool reachedEnd = false;
    HeadlessResult result = RunBody(
        [&] {
            NoteBreakFrom(GetParam());
            TextAttribute(0x07);
            PlaceCursor(10, 10);
            Pause(50);
            FreeMemory();
            reachedEnd = true;
        },
        script);
    EXPECT_TRUE(reachedEnd);
    EXPECT_EQ(result.exitCode, 255);
    // None of the body's calls acted on the break, so it was still pending when the body returned.
    // The '^' lands where PlaceCursor had left the cursor, and the exit code becomes 255.
    EXPECT_EQ(TextCell(10, 10).character, '^');
}

INSTANTIATE_TEST_SUITE_P(Sources, BreakTest,
                         testing::Values(BreakSource::Script, BreakSource::Body),
                         [](const testing::TestParamInfo<BreakSource>& info) {
                             return info.param == BreakSource::Script ? "Scripted" : "NoteBreak";
                         });

enum class Ending { Return, TerminateZero };

void PrintTo(Ending ending, std::ostream* out) {
    *out << (ending == Ending::Return ? "the body returns" : "Terminate(0)");
}

class BreakAtEndTest : public testing::TestWithParam<Ending> {};

// Returning from the body and calling Terminate(0) must leave the same trace. A Terminate with
// code 0 comes first, the pending break is then met while ending, ^C is written, and a second
// Terminate carries 255, which is the code that stands in the final state.
TEST_P(BreakAtEndTest, ActsInTheFlushOfTerminate) {
    HeadlessScript script;
    script.trace = true;
    Ending ending = GetParam();
    HeadlessResult result = RunBody(
        [ending] {
            NoteBreak();
            if (ending == Ending::TerminateZero) {
                Terminate(0);
            }
        },
        script);
    EXPECT_EQ(result.exitCode, 255);
    std::vector<std::string> ops = TraceOperations(result.trace);
    // An exact count, which also shows that NoteBreak adds no operation of its own to this list.
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(Op(ops[0]), "Terminate");
    EXPECT_EQ(Field(ops[0], "code"), "0");
    EXPECT_EQ(Op(ops[1]), "WriteConsole");
    EXPECT_EQ(Field(ops[1], "text"), "5e430d0a");
    EXPECT_EQ(Op(ops[2]), "Terminate");
    EXPECT_EQ(Field(ops[2], "code"), "255");
    std::vector<std::string> final = TraceOps(result.trace, "final");
    ASSERT_EQ(final.size(), 1u);
    EXPECT_EQ(Field(final[0], "exit"), "255");
}

INSTANTIATE_TEST_SUITE_P(Endings, BreakAtEndTest,
                         testing::Values(Ending::Return, Ending::TerminateZero),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return info.param == Ending::Return ? "BodyReturns" : "TerminateZero";
                         });

TEST(KeyboardTest, NoBreakMeansAPlainEnd) {
    HeadlessScript script;
    script.trace = true;
    HeadlessResult result = RunBody([] { WriteConsole("ok"); }, script);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> ops = TraceOperations(result.trace);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(Op(ops[1]), "Terminate");
    EXPECT_EQ(Field(ops[1], "code"), "0");
}

// --- The key table ----------------------------------------------------------------

struct CharacterCase {
    const char* name;
    char character;
    uint8_t scanCode;
};

void PrintTo(const CharacterCase& c, std::ostream* out) {
    // The longest text is two hex digits and an 'h', four bytes with the terminating zero.
    char scanCode[8];
    std::snprintf(scanCode, sizeof scanCode, "%02Xh", c.scanCode);
    *out << "'" << c.character << "' on scan code " << scanCode;
}

class KeyForCharacterTest : public testing::TestWithParam<CharacterCase> {};

TEST_P(KeyForCharacterTest, GivesTheCharacterAndItsKeysScanCode) {
    const CharacterCase& c = GetParam();
    std::optional<BiosKey> key = KeyForCharacter(c.character);
    // An ASSERT and not an EXPECT, because the lines below dereference the optional and must not
    // run when it is empty.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->character, static_cast<uint8_t>(c.character));
    EXPECT_EQ(key->scanCode, c.scanCode);
}

// Characters that share a key share its scan code, with or without Shift: 'a' and 'A' both give
// 0x1E, '1' and '!' both 0x02, '0' and ')' both 0x0B. Only the character tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyForCharacterTest,
    testing::Values(CharacterCase{"SmallA", 'a', 0x1E}, CharacterCase{"CapitalA", 'A', 0x1E},
                    CharacterCase{"Digit1", '1', 0x02}, CharacterCase{"Exclamation", '!', 0x02},
                    CharacterCase{"Space", ' ', 0x39}, CharacterCase{"SmallZ", 'z', 0x2C},
                    CharacterCase{"CapitalQ", 'Q', 0x10}, CharacterCase{"Digit0", '0', 0x0B},
                    CharacterCase{"RightParenthesis", ')', 0x0B},
                    CharacterCase{"QuestionMark", '?', 0x35},
                    CharacterCase{"DoubleQuote", '"', 0x28}, CharacterCase{"Tilde", '~', 0x29},
                    CharacterCase{"Backslash", '\\', 0x2B}, CharacterCase{"SmallM", 'm', 0x32}),
    [](const testing::TestParamInfo<CharacterCase>& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    uint8_t character;
    uint8_t scanCode;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    char key[16];
    std::snprintf(key, sizeof key, "%02Xh, %02Xh", c.character, c.scanCode);
    *out << "\"" << c.name << "\" gives " << key;
}

class KeyForNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(KeyForNameTest, GivesTheBiosKeystroke) {
    const NameCase& c = GetParam();
    std::optional<BiosKey> key = KeyForName(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->character, c.character) << c.name;
    EXPECT_EQ(key->scanCode, c.scanCode) << c.name;
}

// Keys that have a control character carry it, such as 13 for enter and 27 for esc; arrows,
// function keys and the editing keys carry 0 and are told apart by scan code. KeyForName does give
// f11 and f12, 0x85 and 0x86, although KeyWaiting takes those two out of the queue unseen.
INSTANTIATE_TEST_SUITE_P(
    Names, KeyForNameTest,
    testing::Values(NameCase{"enter", 13, 0x1C}, NameCase{"esc", 27, 0x01},
                    NameCase{"backspace", 8, 0x0E}, NameCase{"tab", 9, 0x0F},
                    NameCase{"space", ' ', 0x39}, NameCase{"left", 0, 0x4B},
                    NameCase{"right", 0, 0x4D}, NameCase{"up", 0, 0x48}, NameCase{"down", 0, 0x50},
                    NameCase{"f1", 0, 0x3B}, NameCase{"f10", 0, 0x44}, NameCase{"f11", 0, 0x85},
                    NameCase{"f12", 0, 0x86}, NameCase{"del", 0, 0x53}, NameCase{"ins", 0, 0x52},
                    NameCase{"home", 0, 0x47}, NameCase{"end", 0, 0x4F}, NameCase{"pgup", 0, 0x49},
                    NameCase{"pgdn", 0, 0x51}),
    [](const testing::TestParamInfo<NameCase>& info) {
        // "pgup" is named "Pgup", "f10" "F10".
        std::string name = info.param.name;
        // The cast to unsigned char comes first because toupper is undefined for negative values
        // other than EOF, and char may be signed.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        return name;
    });

TEST(KeyTableTest, UnknownNamesAndCharactersGiveNothing) {
    // Near misses: f0 and f13 lie just outside f1 to f12, "enter " differs by one trailing space,
    // "escape" is not the short "esc", and "a" is a character, which KeyForCharacter handles.
    for (const char* name : {"", "f13", "f0", "escape", "enter ", "shift", "a"}) {
        EXPECT_FALSE(KeyForName(name).has_value()) << "'" << name << "'";
    }
    // A line feed gives no key, even though enter does exist by name with the character 13. The
    // message prints the number, since these characters would not show.
    for (char character : {'\0', '\x01', '\x7F', '\n'}) {
        EXPECT_FALSE(KeyForCharacter(character).has_value()) << static_cast<int>(character);
    }
}

}  // namespace
