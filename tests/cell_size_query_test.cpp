// Asking the terminal for its cell size, and what it answers and draws: the
// questions sent, the answers found among keys typed meanwhile, and nothing
// read past the answers. The test
// plays the terminal on the far side of a pseudo-terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_io.h"
#include "platform/host/terminal_questions.h"

namespace {

class FakeTerminal {
  public:
    FakeTerminal() {
        EXPECT_EQ(openpty(&far_, &near_, nullptr, nullptr, nullptr), 0);
        termios modes{};
        tcgetattr(near_, &modes);
        cfmakeraw(&modes);
        tcsetattr(near_, TCSANOW, &modes);
    }
    ~FakeTerminal() {
        close(near_);
        close(far_);
    }
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    int Near() const { return near_; }

    // What the terminal sends, there to be read on the near side when this
    // returns.
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(far_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        while (Waiting(near_) < bytes.size()) {
            usleep(1000);
        }
    }
    // What came from the near side, once `length` bytes have come or a
    // second has passed.
    std::string SentToTerminal(size_t length) {
        for (int tries = 0; tries < 1000 && Waiting(far_) < length; ++tries) {
            usleep(1000);
        }
        return ReadAll(far_);
    }
    std::string LeftUnread() { return ReadAll(near_); }

  private:
    static size_t Waiting(int fd) {
        int count = 0;
        ioctl(fd, FIONREAD, &count);
        return static_cast<size_t>(count);
    }
    static std::string ReadAll(int fd) {
        std::string bytes(Waiting(fd), '\0');
        if (!bytes.empty()) {
            ssize_t n = read(fd, bytes.data(), bytes.size());
            bytes.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
        }
        return bytes;
    }

    int far_ = -1;
    int near_ = -1;
};

constexpr char Attributes[] = "\x1b[?64;1;2;6;22c";

TEST(CellSizeQuery, FindsTheAnswerAmongKeysAndReadsNothingAfterIt) {
    struct Case {
        const char* name;
        std::string sent;  // all there is before the wait ends
        bool told = false;
        int width = 0, height = 0;
        int columns = 0, rows = 0;
        std::string typed = "", unread = "";
    };
    const std::string answer = "\x1b[6;13;6t";
    const Case cases[] = {
        {.name = "answer alone",
         .sent = answer + Attributes,
         .told = true,
         .width = 6,
         .height = 13},
        {.name = "keys and sequences before it",
         .sent = "ab\x1b[A\x1b[5~\x1b" + answer + Attributes,
         .told = true,
         .width = 6,
         .height = 13,
         .typed = "ab\x1b[A\x1b[5~\x1b"},
        {.name = "keys after the answers stay unread",
         .sent = answer + Attributes + "q\x1b[B",
         .told = true,
         .width = 6,
         .height = 13,
         .unread = "q\x1b[B"},
        {.name = "a key between the answers",
         .sent = answer + "x" + Attributes + "y",
         .told = true,
         .width = 6,
         .height = 13,
         .typed = "x",
         .unread = "y"},
        {.name = "large cells",
         .sent = "\x1b[6;1080;1920t" + std::string(Attributes),
         .told = true,
         .width = 1920,
         .height = 1080},
        {.name = "no cell size but the attributes",
         .sent = std::string(Attributes) + "q",
         .unread = "q"},
        {.name = "too few fields",
         .sent = "\x1b[6;13t" + std::string(Attributes),
         .typed = "\x1b[6;13t"},
        {.name = "another report",
         .sent = "\x1b[4;390;600t" + std::string(Attributes),
         .typed = "\x1b[4;390;600t"},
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
        {.name = "no cell of zero pixels",
         .sent = "\x1b[6;0;6t" + std::string(Attributes),
         .typed = "\x1b[6;0;6t"},
        // Without the attributes, only the end of the wait ends the reading.
        {.name = "the answer without the attributes",
         .sent = answer + "k",
         .told = true,
         .width = 6,
         .height = 13,
         .typed = "k"},
        {.name = "no answer", .sent = ""},
        {.name = "an answer cut short", .sent = "\x1b[6;1", .typed = "\x1b[6;1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminal terminal;
        terminal.Send(c.sent);
        std::string typed = "before";
        CellsTold told = AskCells(terminal.Near(), terminal.Near(), 30, typed);
        const std::string question = "\x1b[16t\x1b[18t\x1b[c";
        EXPECT_EQ(terminal.SentToTerminal(question.size()), question);
        EXPECT_EQ(told.width, c.told ? c.width : 0);
        EXPECT_EQ(told.height, c.told ? c.height : 0);
        EXPECT_EQ(told.columns, c.columns);
        EXPECT_EQ(told.rows, c.rows);
        EXPECT_EQ(typed, "before" + c.typed);
        EXPECT_EQ(terminal.LeftUnread(), c.unread);
    }
}

// The questions as the picture starts: what the answers tell, found among
// keys typed meanwhile, which stay keys; nothing after the fence read.
TEST(TerminalQuestions, TellWhatTheTerminalAnswersAndDraws) {
    struct Case {
        const char* name;
        std::string sent;
        bool answered, answersStatus, trueColour, sixel, kittyGraphics;
        std::string typed, unread;
    };
    const std::string status = "\x1b[0n";
    const std::string fence = "\x1b[?62;22c";
    const Case cases[] = {
        {"xterm: the colour said back with colons", status + "\x1bP1$r0;38:2::1:2:3m\x1b\\" + fence,
         true, true, true, false, false, "", ""},
        {"the colour said back with semicolons", status + "\x1bP1$r38;2;1;2;3m\x1b\\" + fence, true,
         true, true, false, false, "", ""},
        {"the colour said back as the nearest of 256", "\x1bP1$r0;38;5;16m\x1b\\" + fence, true,
         false, false, false, false, "", ""},
        {"another colour said back", "\x1bP1$r0;38;2;1;2;30m\x1b\\" + fence, true, false, false,
         false, false, "", ""},
        {"RGB named", "\x1bP1+r524742=382F382F38\x1b\\" + fence, true, false, true, false, false,
         "", ""},
        {"Tc named", "\x1bP1+r5463\x1b\\" + fence, true, false, true, false, false, "", ""},
        {"sixel listed, keys between the answers", "a" + status + "b\x1b[?63;1;4;22c" + "q", true,
         true, false, true, false, "ab", "q"},
        {"kitty graphics", "\x1b_Gi=31;OK\x1b\\" + fence, true, false, false, false, true, "", ""},
        {"kitty graphics refused", "\x1b_Gi=31;ENOTSUP\x1b\\" + fence, true, false, false, false,
         false, "", ""},
        {"a key's sequence before the answers", "\x1b[A" + status + fence, true, true, false, false,
         false, "\x1b[A", ""},
        {"no fence: the wait ends it", status + "k", false, true, false, false, false, "k", ""},
        {"nothing at all", "", false, false, false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminal terminal;
        terminal.Send(c.sent);
        std::string typed = "before";
        TerminalTold told = AskTerminal(terminal.Near(), terminal.Near(), true, 30, typed);
        const std::string questions = TerminalQuestions(true);
        EXPECT_EQ(terminal.SentToTerminal(questions.size()), questions);
        EXPECT_EQ(told.answered, c.answered);
        EXPECT_EQ(told.answersStatus, c.answersStatus);
        EXPECT_EQ(told.trueColour, c.trueColour);
        EXPECT_EQ(told.sixel, c.sixel);
        EXPECT_EQ(told.kittyGraphics, c.kittyGraphics);
        EXPECT_EQ(typed, "before" + c.typed);
        EXPECT_EQ(terminal.LeftUnread(), c.unread);
    }
}

// The Linux console gets the status question and the fence alone: it shows
// what it does not know.
TEST(TerminalQuestions, TheLinuxConsoleIsAskedNothingItCannotAnswer) {
    EXPECT_TRUE(WorthAskingPictureKinds("xterm"));
    EXPECT_FALSE(WorthAskingPictureKinds("linux"));
    EXPECT_FALSE(WorthAskingPictureKinds("dumb"));
    EXPECT_EQ(TerminalQuestions(false), "\x1b[5n\x1b[c");
}

TEST(CellSizeQuery, APipeIsNotAsked) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::string typed;
    CellsTold told = AskCells(pipeEnds[0], pipeEnds[1], 30, typed);
    EXPECT_EQ(told.width, 0);
    EXPECT_EQ(told.columns, 0);
    close(pipeEnds[1]);
    char byte;
    EXPECT_EQ(read(pipeEnds[0], &byte, 1), 0);  // nothing was written
    close(pipeEnds[0]);
}

TEST(CellSizeQuery, PixelSizeAsTheTerminalTellsIt) {
    FakeTerminal terminal;
    int width = -1, height = -1;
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
