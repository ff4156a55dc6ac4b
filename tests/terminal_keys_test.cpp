// Terminal keys: the bytes a terminal sends for keys, read in pieces of any
// size, become the keystrokes the desktop window gives for the same keys.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <iterator>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The result of KeyForName is dereferenced unchecked, so the name must be one it knows. The table
// of cases below is a namespace-scope constant, so these calls already run while the program's
// static data is set up, before any test starts.
BiosKey Named(const char* name) {
    return *KeyForName(name);
}
// As with Named, the character must have a keystroke, because the result is dereferenced
// unchecked.
BiosKey Char(char c) {
    return *KeyForCharacter(c);
}
// Takes a lower-case letter: 'a' becomes 1 and 'z' 26, while the scan code stays that of the plain
// letter's key. Ctrl('c') is therefore character 3 with the scan code of c. A capital would fall
// outside 1 to 26.
BiosKey Ctrl(char letter) {
    return {static_cast<uint8_t>(letter - 'a' + 1), Char(letter).scanCode};
}
// A character with scan code 0, tied to no key of the keyboard. The code is the character's place
// in code page 437, not its Unicode value: U+00E9 arrives as two UTF-8 bytes and is expected as
// 130.
BiosKey Glyph(uint8_t code) {
    return {code, 0};
}

// Keystrokes as text, so a failure shows what came out.
std::string Describe(const std::vector<BiosKey>& keys) {
    // Stays empty when there are no keys, so a case that expects none compares equal only if
    // nothing at all came out.
    std::string text;
    for (const BiosKey& key : keys) {
        // With both values a byte wide, the longest text is "{255,0xFF} ", 11 characters and the
        // closing zero, so 16 bytes hold it.
        char one[16];
        std::snprintf(one, sizeof one, "{%d,0x%02X} ", key.character, key.scanCode);
        text += one;
    }
    return text;
}

// Feeds `bytes` in reads of `pieceSize` bytes (the last may be shorter).
std::vector<BiosKey> ParseInPieces(TerminalKeyParser& parser, std::string_view bytes,
                                   size_t pieceSize) {
    // The parser belongs to the caller and carries a half-read sequence from one piece to the
    // next; afterwards the caller can still ask it what is pending or which answers it gathered.
    // Nothing is flushed here. The piece size must be above zero, or the loop never moves on.
    std::vector<BiosKey> keys;
    for (size_t at = 0; at < bytes.size(); at += pieceSize) {
        // The keys are appended to the same list on each call, and substr cuts the last piece to
        // what is left.
        ParseTerminalKeys(parser, bytes.substr(at, pieceSize), keys);
    }
    return keys;
}

// One row of the table: the bytes read and the keys expected, in order. A string_view made from a
// bare literal ends at the first zero byte, so a row with a zero inside must give its length, as
// the row of other control bytes does.
struct KeyCase {
    const char* label;
    std::string_view bytes;
    std::vector<BiosKey> keys;
};

// Each case is complete: all its keys come out without waiting for the Esc
// timeout, and nothing stays pending.
const std::vector<KeyCase> Cases = {
    {"letter", "a", {Char('a')}},
    {"capital", "A", {Char('A')}},
    {"shifted symbol", "!", {Char('!')}},
    {"space", " ", {Named("space")}},
    {"carriage return", "\r", {Named("enter")}},
    {"line feed", "\n", {Named("enter")}},
    {"return and line feed are one enter", "\r\n", {Named("enter")}},
    {"two returns", "\r\r", {Named("enter"), Named("enter")}},
    {"two line feeds", "\n\n", {Named("enter"), Named("enter")}},
    {"line feed then return", "\n\r", {Named("enter"), Named("enter")}},
    {"tab", "\t", {Named("tab")}},
    {"delete byte", "\x7f", {Named("backspace")}},
    {"ctrl h", "\x08", {Named("backspace")}},
    {"ctrl a", "\x01", {Ctrl('a')}},
    {"ctrl c", "\x03", {Ctrl('c')}},
    {"ctrl z", "\x1a", {Ctrl('z')}},
    {"other control bytes", std::string_view("\x00\x1c\x1f", 3), {}},
    {"csi arrows",
     "\x1b[A\x1b[B\x1b[C\x1b[D",
     {Named("up"), Named("down"), Named("right"), Named("left")}},
    {"ss3 arrows",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {Named("up"), Named("down"), Named("right"), Named("left")}},
    {"modified arrows", "\x1b[1;5A\x1b[1;2D", {Named("up"), Named("left")}},
    {"home and end letters",
     "\x1b[H\x1b[F\x1bOH\x1bOF",
     {Named("home"), Named("end"), Named("home"), Named("end")}},
    {"home and end numbers",
     "\x1b[1~\x1b[7~\x1b[4~\x1b[8~",
     {Named("home"), Named("home"), Named("end"), Named("end")}},
    {"editing keys",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {Named("ins"), Named("del"), Named("pgup"), Named("pgdn")}},
    {"modified numbered keys", "\x1b[5;2~\x1b[3;5~", {Named("pgup"), Named("del")}},
    {"ss3 f1 to f4",
     "\x1bOP\x1bOQ\x1bOR\x1bOS",
     {Named("f1"), Named("f2"), Named("f3"), Named("f4")}},
    {"ss3 modified f1", "\x1bO2P", {Named("f1")}},
    {"csi modified f1", "\x1b[1;2P", {Named("f1")}},
    {"csi f3 plain and modified",
     "\x1b[R\x1b[1;2R\x1b[1;5R",
     {Named("f3"), Named("f3"), Named("f3")}},
    {"cursor-position reports", "\x1b[24;80R\x1b[5;1R\x1b[2Rx", {Char('x')}},
    {"numbered f1 to f4",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     {Named("f1"), Named("f2"), Named("f3"), Named("f4")}},
    {"linux console f1 to f5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {Named("f1"), Named("f2"), Named("f3"), Named("f4"), Named("f5")}},
    {"f5 to f12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {Named("f5"), Named("f6"), Named("f7"), Named("f8"), Named("f9"), Named("f10"), Named("f11"),
      Named("f12")}},
    {"modified f5", "\x1b[15;5~", {Named("f5")}},
    {"kitty's pause, then with ctrl", "\x1b[57362u\x1b[57362;5ux", {Named("pause"), Char('x')}},
    {"shift tab", "\x1b[Z", {Named("tab")}},
    {"keypad enter and digit", "\x1bOM\x1bOu", {Named("enter"), Char('5')}},
    {"unknown numbered key", "\x1b[99~", {}},
    {"unknown numbered key then a letter", "\x1b[99~x", {Char('x')}},
    {"unknown ss3 letter then a letter", "\x1bOzx", {Char('x')}},
    {"device attributes answer", "\x1b[?1;2c", {}},
    {"mouse report", "\x1b[<0;10;5M", {}},
    {"focus in", "\x1b[I", {}},
    {"bracketed paste", "\x1b[200~hi\x1b[201~", {Char('h'), Char('i')}},
    {"sequence broken off by another", "\x1b[1\x1b[A", {Named("up")}},
    {"alt letter", "\x1bx", {Named("esc"), Char('x')}},
    {"alt enter", "\x1b\r", {Named("esc"), Named("enter")}},
    {"alt up", "\x1b\x1b[A", {Named("esc"), Named("up")}},
    {"keys around a sequence", "ab\x1b[Ac", {Char('a'), Char('b'), Named("up"), Char('c')}},
    {"two-byte character", "\xc3\xa9", {Glyph(130)}},
    {"capital e acute and sharp s", "\xc3\x89\xc3\x9f", {Glyph(144), Glyph(225)}},
    {"three-byte character", "\xe2\x96\x80", {Glyph(223)}},
    {"alt e acute", "\x1b\xc3\xa9", {Named("esc"), Glyph(130)}},
    // 'x' after a hex escape is not a hex digit, so it stays a character.
    {"character code page 437 lacks", "\xe2\x82\xacx", {Char('x')}},
    {"four-byte character", "\xf0\x9f\x98\x80x", {Char('x')}},
    {"stray continuation byte", "\x80x", {Char('x')}},
    {"character broken off", "\xc3x", {Char('x')}},
    {"overlong two-byte slash", "\xc0\xafx", {Char('x')}},
    {"overlong three-byte slash", "\xe0\x80\xafx", {Char('x')}},
    {"overlong four-byte slash", "\xf0\x80\x80\xafx", {Char('x')}},
    {"surrogate", "\xed\xa0\x80x", {Char('x')}},
    {"byte that never starts a character", "\xffx", {Char('x')}},
};

TEST(TerminalKeysTest, WholeReadsGiveTheKeysAtOnce) {
    for (const KeyCase& c : Cases) {
        // Each case needs a fresh parser, because one remembers a return after giving its Enter.
        // With a shared one, the carriage return case would make the next case's line feed vanish
        // as the second half of a "\r\n".
        TerminalKeyParser parser;
        // A piece one byte longer than the input puts everything in a single read.
        std::vector<BiosKey> keys = ParseInPieces(parser, c.bytes, c.bytes.size() + 1);
        EXPECT_EQ(Describe(keys), Describe(c.keys)) << c.label;
        EXPECT_FALSE(HasPendingKey(parser)) << c.label;
    }
}

TEST(TerminalKeysTest, ByteAtATimeGivesTheSameKeys) {
    for (const KeyCase& c : Cases) {
        TerminalKeyParser parser;
        std::vector<BiosKey> keys = ParseInPieces(parser, c.bytes, 1);
        EXPECT_EQ(Describe(keys), Describe(c.keys)) << c.label;
        // The parser must remember a return without calling it pending: "\r" alone has to leave
        // nothing pending, yet in "\r\n" read byte by byte the line feed must give no second
        // Enter.
        EXPECT_FALSE(HasPendingKey(parser)) << c.label;
    }
}

TEST(TerminalKeysTest, EveryTwoWaySplitGivesTheSameKeys) {
    for (const KeyCase& c : Cases) {
        // The split runs from 1 to one less than the length, so neither read is empty and one-byte
        // cases are passed over. "\x1b[A" is tried as ESC with "[A", then as "\x1b[" with "A".
        for (size_t split = 1; split < c.bytes.size(); ++split) {
            TerminalKeyParser parser;
            std::vector<BiosKey> keys;
            ParseTerminalKeys(parser, c.bytes.substr(0, split), keys);
            ParseTerminalKeys(parser, c.bytes.substr(split), keys);
            EXPECT_EQ(Describe(keys), Describe(c.keys)) << c.label << ", split at " << split;
        }
    }
}

// Streams made of pieces of every case (and stray bytes), each fed in
// random pieces: the keys do not depend on how the reads fall, and the
// parser never holds more than a sequence's worth of bytes.
TEST(TerminalKeysTest, RandomStreamsInRandomPiecesGiveTheSameKeys) {
    // A fixed seed gives the same streams on each run, so the round number in a failure is enough
    // to find its stream again.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        // The arithmetic wraps at 32 bits, which is well defined for unsigned values. The low
        // eight bits are dropped because they repeat quickly in such a generator: the lowest one
        // merely alternates. The limit passed in must not be zero.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        for (int part = 0, parts = 1 + next(12); part < parts; ++part) {
            // About one part in four is a single byte of any value. A stray ESC or lead byte can
            // thus run into the next case and start or break off a sequence that no row of the
            // table has.
            if (next(4) == 0) {
                stream += static_cast<char>(next(256));
            } else {
                // The pick depends on the number of cases, so adding or removing a row changes the
                // streams and what a given round number stands for.
                stream += Cases[next(std::size(Cases))].bytes;
            }
        }
        // There is no table of expected keys for a random stream; the same bytes parsed in one
        // read serve as the reference. This test therefore shows that the two ways of reading
        // agree, not that the keys themselves are right.
        TerminalKeyParser whole;
        std::vector<BiosKey> expected;
        ParseTerminalKeys(whole, stream, expected);
        // A stream may end in the middle of a sequence. Flushing both parsers brings that tail
        // into the comparison too, for instance a last lone ESC as an Esc key.
        FlushTerminalKeys(whole, expected);

        TerminalKeyParser pieces;
        std::vector<BiosKey> keys;
        for (size_t at = 0; at < stream.size();) {
            size_t length = 1 + next(6);
            ParseTerminalKeys(pieces, std::string_view(stream).substr(at, length), keys);
            // Checked after every read, not just at the end. The bound suits these streams of
            // short cases; a CSI of 256 bytes is still accepted in a later test, so much longer
            // rows in the table could call for a higher one.
            EXPECT_LE(pieces.pending.size(), 32u);
            at += length;
        }
        FlushTerminalKeys(pieces, keys);
        // An assertion that ends the test at the first differing round, so one fault does not
        // print hundreds of long key lists.
        ASSERT_EQ(Describe(keys), Describe(expected)) << "round " << round;
    }
}

TEST(TerminalKeysTest, LoneEscWaitsForTheTimeout) {
    TerminalKeyParser parser;
    std::vector<BiosKey> keys;
    // ESC may be a key or the start of a sequence, and the parser cannot tell until more bytes
    // come. It has no clock in these tests: the flush stands for the timeout running out.
    ParseTerminalKeys(parser, "\x1b", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(HasPendingKey(parser));
    FlushTerminalKeys(parser, keys);
    EXPECT_EQ(Describe(keys), Describe({Named("esc")}));
    EXPECT_FALSE(HasPendingKey(parser));
}

TEST(TerminalKeysTest, BytesAfterTheTimeoutAreNewKeys) {
    // Esc, a pause, then "[A" typed: Esc and two characters, not Up.
    TerminalKeyParser parser;
    std::vector<BiosKey> keys;
    ParseTerminalKeys(parser, "\x1b", keys);
    // Without this flush the two reads would join into "\x1b[A", the sequence for Up.
    FlushTerminalKeys(parser, keys);
    ParseTerminalKeys(parser, "[A", keys);
    EXPECT_EQ(Describe(keys), Describe({Named("esc"), Char('['), Char('A')}));
}

// At the Esc timeout, ESC and one byte is an Alt key typed alone (Esc, then
// the key); anything longer cut short is never keys, nor is its rest when
// that comes later (an answer split by a slow link): the keys typed after
// it are.
TEST(TerminalKeysTest, TimeoutGivesAltKeysAndDropsAnUnfinishedSequenceWithItsRest) {
    // The bytes read before the timeout, those that come after it, and the keys expected from both
    // together.
    struct Case {
        std::string_view bytes, later;
        std::vector<BiosKey> keys;
    };
    const Case cases[] = {
        {"\x1b[", "A", {Named("esc"), Char('['), Char('A')}},
        {"\x1bO", "A", {Named("esc"), Char('O'), Char('A')}},
        {"\x1bP", "A", {Named("esc"), Char('P'), Char('A')}},
        {"\x1b_", "A", {Named("esc"), Char('_'), Char('A')}},
        {"\x1b[1;5", "Cx", {Char('x')}},
        {"\x1b[?62;", "22cx", {Char('x')}},
        {"\x1b[[", "Ax", {Char('x')}},
        {"\x1bP1$r0;38", ":2::1:2:3m\x1b\\x", {Char('x')}},
        {"\x1b_Gi=31", ";OK\x1b\\x", {Char('x')}},
        {"\xe2\x96", "A", {Char('A')}},
    };
    for (const Case& c : cases) {
        TerminalKeyParser parser;
        std::vector<BiosKey> keys;
        ParseTerminalKeys(parser, c.bytes, keys);
        EXPECT_TRUE(HasPendingKey(parser)) << Describe(keys);
        FlushTerminalKeys(parser, keys);
        EXPECT_FALSE(HasPendingKey(parser));
        // Though nothing is pending now, the parser must still know what kind of sequence it
        // dropped. After "\x1b[1;5" the late "C" is swallowed as the CSI's last byte and only x is
        // a key; after "\x1bP1$r0;38" everything up to ESC and backslash goes. A cut UTF-8
        // character differs: "A" cannot continue it, so it is a key.
        ParseTerminalKeys(parser, c.later, keys);
        EXPECT_EQ(Describe(keys), Describe(c.keys)) << "after " << c.bytes.size() << " bytes";
        // A dropped answer must not be reported from its remainder either: "\x1b_Gi=31" followed
        // late by ";OK" gives no graphics answer.
        EXPECT_TRUE(parser.answers.empty());
    }
}

TEST(TerminalKeysTest, EndlessSequenceDoesNotGrowThePendingBytes) {
    TerminalKeyParser parser;
    std::vector<BiosKey> keys;
    ParseTerminalKeys(parser, "\x1b[", keys);
    for (int i = 0; i < 1000; ++i) {
        ParseTerminalKeys(parser, "1;", keys);
    }
    // By now 2002 bytes of one unfinished CSI have been read, far past the longest that is held,
    // so hardly any may be kept. Only this end state is checked; the pending bytes may be more on
    // the way there.
    EXPECT_LT(parser.pending.size(), 100u);
}

// Sequences at and past the longest the parser holds (256 bytes for a CSI,
// 32 for an SS3), each with a key after it: an over-long one is dropped
// whole whatever the reads.
TEST(TerminalKeysTest, OverLongSequencesAreDroppedWholeHoweverTheyAreRead) {
    // The bytes are an owned string because the rows are built by joining strings; a view of such
    // a temporary would dangle.
    struct LongCase {
        const char* label;
        std::string bytes;
        std::vector<BiosKey> keys;
    };
    // The lengths count every byte up to the final letter: "\x1b[1" is 3, 252 semicolons and "A"
    // make 256, and Up still comes out; one more semicolon and the whole sequence is dropped. For
    // SS3, 2 + 29 + 1 = 32 still gives F1. Dropping ends early at a byte that cannot belong to the
    // sequence: the blank in an SS3 is itself a key, and an ESC starts a new sequence.
    const LongCase cases[] = {
        {"CSI of 256 bytes", "\x1b[1" + std::string(252, ';') + "Ax", {Named("up"), Char('x')}},
        {"CSI of 257 bytes", "\x1b[1" + std::string(253, ';') + "Ax", {Char('x')}},
        {"CSI of 303 bytes", "\x1b[" + std::string(300, '1') + "Ax", {Char('x')}},
        {"CSI of 303 bytes with intermediates",
         "\x1b[" + std::string(150, '1') + std::string(150, ' ') + "Ax",
         {Char('x')}},
        {"SS3 of 32 bytes", "\x1bO" + std::string(29, '2') + "Px", {Named("f1"), Char('x')}},
        {"SS3 of 43 bytes", "\x1bO" + std::string(40, '2') + "Px", {Char('x')}},
        {"SS3 of 41 bytes broken by a blank",
         "\x1bO" + std::string(38, '2') + " Px",
         {Char(' '), Char('P'), Char('x')}},
        {"CSI of 303 bytes broken by ESC",
         "\x1b[" + std::string(300, '1') + "\x1b[B",
         {Named("down")}},
    };
    for (const LongCase& c : cases) {
        // Each piece size makes the limit fall at a different place within a read, which must not
        // change where dropping begins or ends.
        for (size_t pieceSize = 1; pieceSize <= c.bytes.size(); ++pieceSize) {
            TerminalKeyParser parser;
            std::vector<BiosKey> keys;
            for (size_t at = 0; at < c.bytes.size(); at += pieceSize) {
                ParseTerminalKeys(parser, std::string_view(c.bytes).substr(at, pieceSize), keys);
            }
            FlushTerminalKeys(parser, keys);
            EXPECT_EQ(Describe(keys), Describe(c.keys))
                << c.label << ", read " << pieceSize << " bytes at a time";
        }
    }
}

// --- The terminal's answers among the keys ------------------------------------

TerminalAnswer Answer(TerminalAnswer::Kind kind, std::string text = {}) {
    return {kind, std::move(text)};
}

// The kind is printed as its enumerator's number, so a failure has to be read against
// TerminalAnswer::Kind. The text follows the colon.
std::string DescribeAnswers(const std::vector<TerminalAnswer>& answers) {
    std::string text;
    for (const TerminalAnswer& answer : answers) {
        text += std::to_string(answer.kind) + ":" + answer.text + " ";
    }
    return text;
}

// Each read whole and in pieces of every size: the same keys, the same
// answers, none of an answer's bytes taken for keys.
TEST(TerminalKeysTest, AnswersComeApartFromTheKeysAroundThemHoweverTheyAreRead) {
    using A = TerminalAnswer;
    // Keys and answers are expected in two separate lists, so the order within each is checked but
    // not how they interleave.
    struct AnswerCase {
        const char* label;
        std::string bytes;
        std::vector<BiosKey> keys;
        std::vector<TerminalAnswer> answers;
    };
    // An answer's text leaves out the introducer and the terminator: "\x1b[?62;4;22c" gives
    // "62;4;22", though a setting keeps its final "m". A setting counts with either 0 or 1 before
    // "$r", a capability only with 1 before "+r". A string with 993 digits is kept, one with 1100
    // is dropped up to its end, and an ESC that breaks a string off is not an Esc key.
    const AnswerCase cases[] = {
        {"status", "a\x1b[0nb", {Char('a'), Char('b')}, {Answer(A::Status)}},
        {"another status is no answer", "\x1b[3nb", {Char('b')}, {}},
        {"attributes", "\x1b[?62;4;22c", {}, {Answer(A::Attributes, "62;4;22")}},
        {"cell size", "\x1b[6;15;7tq", {Char('q')}, {Answer(A::CellSize, "15;7")}},
        {"the window's cells", "\x1b[8;45;160tq", {Char('q')}, {Answer(A::WindowCells, "45;160")}},
        {"setting, xterm's colons",
         "x\x1bP1$r0;38:2::1:2:3m\x1b\\y",
         {Char('x'), Char('y')},
         {Answer(A::Setting, "0;38:2::1:2:3m")}},
        {"setting ended by BEL", "\x1bP0$r38;5;16m\a", {}, {Answer(A::Setting, "38;5;16m")}},
        {"capability", "\x1bP1+r524742\x1b\\", {}, {Answer(A::Capability, "524742")}},
        {"no such capability", "\x1bP0+r524742\x1b\\z", {Char('z')}, {}},
        {"kitty graphics",
         "\x1b_Gi=31;OK\x1b\\\x1b[A",
         {Named("up")},
         {Answer(A::Graphics, "i=31;OK")}},
        {"a string broken off by a key's ESC", "\x1bP1$r0m\x1bx", {Char('x')}, {}},
        {"an over-long string, then a key",
         "\x1bP1$r" + std::string(1100, '1') + "m\x1b\\k",
         {Char('k')},
         {}},
        {"an over-long string ended by BEL",
         "\x1b_G" + std::string(1100, 'i') + "\a\x1b[0n",
         {},
         {Answer(A::Status)}},
        {"XTerm's attributes, 35 bytes",
         "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28cq",
         {Char('q')},
         {Answer(A::Attributes, "64;1;2;6;9;15;16;17;18;21;22;28")}},
        {"Windows Terminal's attributes, 45 bytes",
         "\x1b[?61;4;6;7;14;21;22;23;24;28;32;42;52c",
         {},
         {Answer(A::Attributes, "61;4;6;7;14;21;22;23;24;28;32;42;52")}},
        {"attributes of 255 bytes",
         "\x1b[?4" + std::string(251, ';') + "c",
         {},
         {Answer(A::Attributes, "4" + std::string(251, ';'))}},
        {"a setting of 1000 bytes",
         "\x1bP1$r" + std::string(993, '1') + "m\x1b\\",
         {},
         {Answer(A::Setting, std::string(993, '1') + "m")}},
        {"every answer, keys between",
         "\x1b[0n1\x1bP1$rm\x1b\\2\x1b_Gi=1;OK\x1b\\3\x1b[?1;4c",
         {Char('1'), Char('2'), Char('3')},
         {Answer(A::Status), Answer(A::Setting, "m"), Answer(A::Graphics, "i=1;OK"),
          Answer(A::Attributes, "1;4")}},
    };
    for (const AnswerCase& c : cases) {
        for (size_t pieceSize = 1; pieceSize <= c.bytes.size(); ++pieceSize) {
            TerminalKeyParser parser;
            std::vector<BiosKey> keys = ParseInPieces(parser, c.bytes, pieceSize);
            // No flush comes before this, so each answer must be complete at its own last byte and
            // not need the timeout.
            EXPECT_FALSE(HasPendingKey(parser)) << c.label << ", " << pieceSize;
            EXPECT_EQ(Describe(keys), Describe(c.keys)) << c.label << ", " << pieceSize;
            // Answers gather in the parser over all the reads, so the full list can be compared
            // once at the end; the fresh parser for each piece size keeps earlier ones out.
            EXPECT_EQ(DescribeAnswers(parser.answers), DescribeAnswers(c.answers))
                << c.label << ", read " << pieceSize << " bytes at a time";
        }
    }
}

}  // namespace
