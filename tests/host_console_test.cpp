// The host console (the terminal the program was started from, as its text
// console): colours as escape sequences, code page 437 as UTF-8, and the
// plain form for a console that is not a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/platform.h"
#include "platform/host/host_console.h"

namespace {

struct ChangeCase {
    uint8_t from, to;
    const char* sequence;
};

// The console started in light grey on black (07h), the terminal's default.
TEST(AttributeChange, SendsOnlyWhatDiffersAndTheStartAsTheDefaults) {
    const ChangeCase cases[] = {
        {0x07, 0x07, ""},               // nothing changes
        {0x07, 0x04, "\x1b[31m"},       // red: text colour 4 is the terminal's 1
        {0x07, 0x0C, "\x1b[91m"},       // light red: bright foregrounds are 90 to 97
        {0x07, 0x01, "\x1b[34m"},       // blue
        {0x07, 0x0E, "\x1b[93m"},       // yellow
        {0x07, 0x4C, "\x1b[91;41m"},    // light red on red, in one sequence
        {0x4C, 0x44, "\x1b[31m"},       // only the foreground differs
        {0x4C, 0x0C, "\x1b[49m"},       // black background: the terminal's own
        {0x04, 0x07, "\x1b[0m"},        // back to the start: the defaults
        {0x0F, 0x08, "\x1b[90m"},       // dark grey
        {0x07, 0x0F, "\x1b[97m"},       // white on the default background
        {0x07, 0x87, "\x1b[5m"},        // blink
        {0x8C, 0x0C, "\x1b[0;91m"},     // blink off needs a reset
        {0x9E, 0x1E, "\x1b[0;93;44m"},  // blink off, both colours set again
        {0x30, 0x30, ""},
    };
    for (const ChangeCase& c : cases) {
        EXPECT_EQ(AttributeChange(c.from, c.to, 0x07), c.sequence)
            << std::hex << int(c.from) << " -> " << int(c.to);
    }
    // A console that started in yellow on blue: that is the terminal's default.
    EXPECT_EQ(AttributeChange(0x07, 0x1E, 0x1E), "\x1b[0m");
    EXPECT_EQ(AttributeChange(0x1E, 0x1F, 0x1E), "\x1b[97m");
    EXPECT_EQ(AttributeChange(0x1E, 0x0E, 0x1E), "\x1b[40m");
}

// A console writing into a pipe, read back after each step.
class ConsoleOnPipe : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds_), 0);
        console_ = std::make_unique<HostConsole>(fds_[1]);
        for (int i = 0; i < TextMemoryBytes; i += 2) {
            text_[i] = ' ';
            text_[i + 1] = 0x07;
        }
    }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    std::string Sent() {
        std::string out;
        char buffer[65536];
        while (true) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(fds_[0], &ready);
            timeval none{0, 0};
            if (select(fds_[0] + 1, &ready, nullptr, nullptr, &none) <= 0) {
                break;
            }
            ssize_t n = read(fds_[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    void PutCell(int column, int row, uint8_t glyph, uint8_t attribute) {
        text_[2 * (row * 80 + column)] = glyph;
        text_[2 * (row * 80 + column) + 1] = attribute;
    }
    int fds_[2];
    std::unique_ptr<HostConsole> console_;
    uint8_t text_[TextMemoryBytes];
};

TEST_F(ConsoleOnPipe, ATerminalGetsColoursGlyphsAndTheControlCodes) {
    console_->isTerminal = true;
    console_->Bell();
    console_->Written("\xFE ", 0x07);
    console_->Written("VGA\r\n", 0x09);
    console_->Written("\x01\x08", 0x07);
    EXPECT_EQ(Sent(), "\a\u25A0 \x1b[94mVGA\r\n\x1b[0m\u263A\b");
}

TEST_F(ConsoleOnPipe, AfterAClearTextMemoryIsDrawnInPlaceAndTheCursorPlaced) {
    console_->isTerminal = true;
    console_->terminalColumns = 100;
    console_->Cleared(0x07);
    EXPECT_EQ(Sent(), "\x1b[H\x1b[2J");
    PutCell(2, 0, 219, 0x04);
    PutCell(3, 0, 177, 0x4C);
    PutCell(1, 2, 'x', 0x08);
    console_->TextWritten(text_, 0, 2560);
    // Rows without anything to show are left as cleared; the cursor goes back.
    EXPECT_EQ(Sent(),
              "\x1b[1;1H  \x1b[31m\u2588\x1b[91;41m\u2592\x1b[3;1H\x1b[0m \x1b[90mx"
              "\x1b[1;1H");
    console_->CursorPlaced(text_, 1, 17);
    EXPECT_EQ(Sent(), "\x1b[17;1H");
    console_->Finish(text_, 17);
    EXPECT_EQ(Sent(), "\x1b[0m");
}

TEST_F(ConsoleOnPipe, ANarrowTerminalCutsRowsInsteadOfWrapping) {
    console_->isTerminal = true;
    console_->terminalColumns = 4;
    console_->Cleared(0x07);
    Sent();
    for (int column = 0; column < 80; ++column) {
        PutCell(column, 0, 'A' + column % 26, 0x07);
    }
    console_->TextWritten(text_, 0, 160);
    EXPECT_EQ(Sent(), "\x1b[1;1HABCD\x1b[1;1H");
}

TEST_F(ConsoleOnPipe, ThePlainFormIsLinesOfTextWithoutEscapes) {
    ASSERT_FALSE(console_->isTerminal);
    console_->Bell();
    console_->Written("\x07\xFE ", 0x07);
    console_->Written("(3K) of additional memory REQUIRED", 0x09);
    console_->Written("\r\n", 0x09);
    EXPECT_EQ(Sent(), "\u25A0 (3K) of additional memory REQUIRED\n");

    console_->Cleared(0x07);
    PutCell(16, 0, 219, 0x04);
    PutCell(0, 15, 254, 0x08);
    PutCell(2, 15, 'a', 0x07);
    console_->TextWritten(text_, 0, 2560);
    EXPECT_EQ(Sent(), "");  // the screen goes out whole, once the cursor is placed
    console_->CursorPlaced(text_, 1, 17);
    std::string screen = Sent();
    EXPECT_EQ(screen.substr(0, 20), std::string(16, ' ') + "\u2588\n");
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 16);
    EXPECT_EQ(screen.substr(screen.size() - 6), "\u25A0 a\n");
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);
    console_->Written("^C\r\n", 0x07);
    console_->Finish(text_, 18);
    EXPECT_EQ(Sent(), "^C\n");
}

// A real terminal (a pseudo-terminal) made narrower after the start: the
// rows drawn afterwards are cut at its new width, never wrapped.
TEST(HostConsoleOnATerminal, DrawsAtTheSizeTheTerminalHasWhenItDraws) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    HostConsole console(slave);
    ASSERT_TRUE(console.isTerminal);
    EXPECT_EQ(console.terminalColumns, 100);

    size.ws_col = 60;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    uint8_t text[TextMemoryBytes];
    for (int column = 0; column < TextColumns; ++column) {
        text[2 * column] = static_cast<uint8_t>('A' + column % 26);
        text[2 * column + 1] = 0x07;
    }
    console.Cleared(0x07);
    console.TextWritten(text, 0, 2 * TextColumns);

    std::string sent;
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        sent.append(buffer, static_cast<size_t>(n));
    }
    std::string row;
    for (int column = 0; column < 60; ++column) {
        row += static_cast<char>('A' + column % 26);
    }
    EXPECT_EQ(sent, "\x1b[H\x1b[2J\x1b[1;1H" + row + "\x1b[1;1H");
    close(master);
    close(slave);
}

}  // namespace
