// Asking the terminal for its cell size, and what it answers and draws: the
// questions sent, the answers found among keys typed meanwhile (through a
// scripted terminal), and the sizes a pty tells (a pty's far side plays the
// terminal).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/host/host_io.h"
#include "platform/terminal/terminal_conversation.h"
#include "platform/terminal/terminal_questions.h"
#include "scripted_terminal.h"

namespace {

// A pty whose far side stands for the terminal, for the sizes it tells.
class FakeTerminal {
  public:
    FakeTerminal() {
        EXPECT_EQ(openpty(&far_, &near_, nullptr, nullptr, nullptr), 0);
        // Raw mode must be set before any byte passes. In a pty's usual mode the near side holds
        // input back until a line ends, echoes it to the far side and translates some characters,
        // so neither the waiting counts nor the compared bytes would hold.
        termios modes{};
        tcgetattr(near_, &modes);
        cfmakeraw(&modes);
        tcsetattr(near_, TCSANOW, &modes);
    }
    ~FakeTerminal() {
        close(near_);
        close(far_);
    }
    // The destructor closes both descriptors, so a copy would close the same numbers a second
    // time.
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    int Near() const { return near_; }

  private:
    // With -1, a failed openpty leaves the destructor closing an invalid number rather than a
    // descriptor that belongs to something else.
    int far_ = -1;
    int near_ = -1;
};

// The reply to the "\x1b[c" question, which is asked last. A terminal answers in order, so once
// this has come no earlier answer is still on its way.
constexpr char Attributes[] = "\x1b[?64;1;2;6;22c";

// The keys `bytes` hold, as the terminal's keys parse them.
std::vector<BiosKey> KeysIn(std::string_view bytes) {
    TerminalKeyParser parser;
    std::vector<BiosKey> keys;
    ParseTerminalKeys(parser, bytes, keys);
    FlushTerminalKeys(parser, keys);
    return keys;
}

// A terminal that has sent `sent` (answers, keys) by the time it is asked,
// whatever it would answer itself.
struct Conversing {
    explicit Conversing(const std::string& sent) {
        terminal.answersNever = true;
        terminal.Type(sent, terminal.start);
    }
    ScriptedTerminal terminal{RealTerminal("XTerm")};
    std::vector<BiosKey> keys;
    TerminalConversation conversation{terminal, [this](BiosKey key) { keys.push_back(key); }};

    // The keys typed so far, once the Esc timeout has passed.
    std::vector<BiosKey> Typed() {
        terminal.Wait(terminal.Now() + std::chrono::milliseconds(60), false);
        conversation.ReadKeys(-1, [](const TerminalAnswer&) {});
        return keys;
    }
};

TEST(CellSizeQuery, FindsTheAnswerAmongKeys) {
    struct Case {
        const char* name;
        std::string sent;  // all there is before the wait ends
        bool told = false;
        int width = 0, height = 0;
        int columns = 0, rows = 0;  // the window's
        std::string typed = "";
    };
    const std::string answer = "\x1b[6;13;6t";
    const Case cases[] = {
        {.name = "answer alone",
         .sent = answer + Attributes,
         .told = true,
         .width = 6,
         .height = 13},
        {.name = "keys and sequences before it",
         .sent = "ab\x1b[A\x1b[5~" + answer + Attributes,
         .told = true,
         .width = 6,
         .height = 13,
         .typed = "ab\x1b[A\x1b[5~"},
        {.name = "keys after the answers stay keys",
         .sent = answer + Attributes + "q\x1b[B",
         .told = true,
         .width = 6,
         .height = 13,
         .typed = "q\x1b[B"},
        {.name = "a key between the answers",
         .sent = answer + "x" + Attributes + "y",
         .told = true,
         .width = 6,
         .height = 13,
         .typed = "xy"},
        {.name = "large cells",
         .sent = "\x1b[6;1080;1920t" + std::string(Attributes),
         .told = true,
         .width = 1920,
         .height = 1080},
        {.name = "no cell size but the attributes",
         .sent = std::string(Attributes) + "q",
         .typed = "q"},
        {.name = "too few fields", .sent = "\x1b[6;13t" + std::string(Attributes)},
        {.name = "another report", .sent = "\x1b[4;390;600t" + std::string(Attributes)},
        {.name = "the window's cells too",
         .sent = answer + "\x1b[8;45;160t" + Attributes,
         .told = true,
         .width = 6,
         .height = 13,
         .columns = 160,
         .rows = 45},
        {.name = "the window's cells alone",
         .sent = "\x1b[8;24;80t" + std::string(Attributes),
         .columns = 80,
         .rows = 24},
        {.name = "no cell of zero pixels", .sent = "\x1b[6;0;6t" + std::string(Attributes)},
        // Without the attributes, only the end of the wait ends the reading.
        {.name = "the answer without the attributes",
         .sent = answer + "k",
         .told = true,
         .width = 6,
         .height = 13,
         .typed = "k"},
        {.name = "no answer", .sent = ""},
        {.name = "an answer cut short", .sent = "\x1b[6;1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversing conversing(c.sent);
        CellsTold told = conversing.conversation.AskCells(std::chrono::milliseconds(30), -1);
        EXPECT_EQ(conversing.terminal.Written(), CellSizeQuestion);
        EXPECT_EQ(told.width, c.told ? c.width : 0);
        EXPECT_EQ(told.height, c.told ? c.height : 0);
        EXPECT_EQ(told.columns, c.columns);
        EXPECT_EQ(told.rows, c.rows);
        EXPECT_EQ(conversing.Typed(), KeysIn(c.typed));
    }
}

// The questions as the picture starts: what the answers tell, found among
// keys typed meanwhile, which stay keys.
TEST(TerminalQuestions, TellWhatTheTerminalAnswersAndDraws) {
    struct Case {
        const char* name;
        std::string sent;
        bool answered, answersStatus, trueColour, sixel, kittyGraphics;
        std::string typed;
    };
    const std::string status = "\x1b[0n";
    const std::string fence = "\x1b[?62;22c";
    const Case cases[] = {
        {"xterm: the colour said back with colons", status + "\x1bP1$r0;38:2::1:2:3m\x1b\\" + fence,
         true, true, true, false, false, ""},
        {"the colour said back with semicolons", status + "\x1bP1$r38;2;1;2;3m\x1b\\" + fence, true,
         true, true, false, false, ""},
        {"the colour said back as the nearest of 256", "\x1bP1$r0;38;5;16m\x1b\\" + fence, true,
         false, false, false, false, ""},
        {"another colour said back", "\x1bP1$r0;38;2;1;2;30m\x1b\\" + fence, true, false, false,
         false, false, ""},
        {"RGB named", "\x1bP1+r524742=382F382F38\x1b\\" + fence, true, false, true, false, false,
         ""},
        {"Tc named", "\x1bP1+r5463\x1b\\" + fence, true, false, true, false, false, ""},
        {"sixel listed, keys between the answers", "a" + status + "b\x1b[?63;1;4;22c" + "q", true,
         true, false, true, false, "abq"},
        {"kitty graphics", "\x1b_Gi=31;OK\x1b\\" + fence, true, false, false, false, true, ""},
        {"kitty graphics refused", "\x1b_Gi=31;ENOTSUP\x1b\\" + fence, true, false, false, false,
         false, ""},
        {"a key's sequence before the answers", "\x1b[A" + status + fence, true, true, false, false,
         false, "\x1b[A"},
        {"no fence: the wait ends it", status + "k", false, true, false, false, false, "k"},
        {"nothing at all", "", false, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversing conversing(c.sent);
        TerminalTold told =
            conversing.conversation.AskWhatItDraws(true, std::chrono::milliseconds(30), -1);
        EXPECT_EQ(conversing.terminal.Written(), TerminalQuestions(true));
        EXPECT_EQ(told.answered, c.answered);
        EXPECT_EQ(told.answersStatus, c.answersStatus);
        EXPECT_EQ(told.trueColour, c.trueColour);
        EXPECT_EQ(told.sixel, c.sixel);
        EXPECT_EQ(told.kittyGraphics, c.kittyGraphics);
        EXPECT_EQ(conversing.Typed(), KeysIn(c.typed));
    }
}

// The Linux console, GNU screen and tmux get the status question and the
// fence alone: they show what they do not know.
TEST(TerminalQuestions, TheLinuxConsoleIsAskedNothingItCannotAnswer) {
    EXPECT_TRUE(WorthAskingPictureKinds("xterm"));
    EXPECT_FALSE(WorthAskingPictureKinds("linux"));
    EXPECT_FALSE(WorthAskingPictureKinds("screen"));
    EXPECT_FALSE(WorthAskingPictureKinds("screen.xterm-256color"));
    EXPECT_TRUE(WorthAskingPictureKinds("screenlike"));
    EXPECT_FALSE(WorthAskingPictureKinds("tmux-256color"));
    EXPECT_FALSE(WorthAskingPictureKinds("linux-16color"));
    EXPECT_FALSE(WorthAskingPictureKinds("dumb"));
    EXPECT_EQ(TerminalQuestions(false), "\x1b[5n\x1b[c");
}

// From the background nothing is asked: the answer would go to whatever
// runs in the foreground.
TEST(CellSizeQuery, NothingIsAskedFromTheBackground) {
    Conversing conversing("");
    conversing.terminal.foreground = false;
    EXPECT_EQ(conversing.conversation.AskCells(std::chrono::milliseconds(30), -1).width, 0);
    EXPECT_FALSE(
        conversing.conversation.AskWhatItDraws(true, std::chrono::milliseconds(30), -1).answered);
    EXPECT_EQ(conversing.terminal.Written(), "");
}

TEST(CellSizeQuery, PixelSizeAsTheTerminalTellsIt) {
    FakeTerminal terminal;
    int width = -1, height = -1;
    // The order is rows, columns, then width and height in pixels. Zero pixels is how a terminal
    // leaves them untold.
    winsize size{30, 100, 0, 0};
    ioctl(terminal.Near(), TIOCSWINSZ, &size);
    EXPECT_FALSE(TerminalPixelSize(terminal.Near(), width, height));
    size = {30, 100, 604, 394};
    ioctl(terminal.Near(), TIOCSWINSZ, &size);
    ASSERT_TRUE(TerminalPixelSize(terminal.Near(), width, height));
    EXPECT_EQ(width, 604);
    EXPECT_EQ(height, 394);
    size = {30, 100, 604, 0};  // one side alone tells nothing
    ioctl(terminal.Near(), TIOCSWINSZ, &size);
    EXPECT_FALSE(TerminalPixelSize(terminal.Near(), width, height));
}

// Any pty can claim up to 65535 x 65535 cells: a picture of that many would
// not fit in memory, so no claim counts for more than a screen can show.
TEST(TerminalSizeTest, AClaimBeyondAnyScreenCountsAsTheLargestThereIs) {
    struct Claim {
        unsigned short columns, rows;
        int expectedColumns, expectedRows;
    };
    // Each side is limited by itself: 65535 x 30 keeps its 30 rows.
    const Claim claims[] = {
        {.columns = 80, .rows = 25, .expectedColumns = 80, .expectedRows = 25},
        {.columns = 65535,
         .rows = 65535,
         .expectedColumns = LargestTerminalColumns,
         .expectedRows = LargestTerminalRows},
        {.columns = 65535,
         .rows = 30,
         .expectedColumns = LargestTerminalColumns,
         .expectedRows = 30},
        {.columns = 100,
         .rows = 65535,
         .expectedColumns = 100,
         .expectedRows = LargestTerminalRows},
    };
    // One terminal serves all claims, since each TIOCSWINSZ replaces the whole size.
    FakeTerminal terminal;
    for (const Claim& claim : claims) {
        winsize size{};
        size.ws_col = claim.columns;
        size.ws_row = claim.rows;
        ASSERT_EQ(ioctl(terminal.Near(), TIOCSWINSZ, &size), 0);
        int columns = 0, rows = 0;
        ASSERT_TRUE(TerminalSize(terminal.Near(), columns, rows));
        EXPECT_EQ(columns, claim.expectedColumns) << claim.columns << " x " << claim.rows;
        EXPECT_EQ(rows, claim.expectedRows) << claim.columns << " x " << claim.rows;
    }
}

}  // namespace
