// The host console (the terminal the program was started from, as its text
// console): colours as escape sequences, code page 437 as UTF-8, and the
// plain form for a console that is not a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/platform.h"
#include "platform/host/host_console.h"
#include "platform/host/terminfo_colours.h"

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
        EXPECT_EQ(AttributeChange(c.from, c.to, 0x07, TerminalColours::Sixteen), c.sequence)
            << std::hex << int(c.from) << " -> " << int(c.to);
    }
    // A console that started in yellow on blue: that is the terminal's default.
    EXPECT_EQ(AttributeChange(0x07, 0x1E, 0x1E, TerminalColours::Sixteen), "\x1b[0m");
    EXPECT_EQ(AttributeChange(0x1E, 0x1F, 0x1E, TerminalColours::Sixteen), "\x1b[97m");
    EXPECT_EQ(AttributeChange(0x1E, 0x0E, 0x1E, TerminalColours::Sixteen), "\x1b[40m");
}

// Where the terminal can show them, the text colours are a VGA's own (170
// for its 42 of 63, 85 for 21), never the terminal theme's 16; the starting
// attribute's colours still stand for the terminal's defaults.
TEST(AttributeChange, ShowsAVgasOwnColoursWhereTheTerminalCan) {
    const ChangeCase standard[] = {
        {0x07, 0x04, "\x1b[38;5;124m"},           // red (170, 0, 0): the cube's (175, 0, 0)
        {0x07, 0x0C, "\x1b[38;5;203m"},           // light red (255, 85, 85): (255, 95, 95)
        {0x07, 0x06, "\x1b[38;5;130m"},           // brown (170, 85, 0): (175, 95, 0)
        {0x07, 0x08, "\x1b[38;5;240m"},           // dark grey (85, 85, 85): the grey 88
        {0x07, 0x0F, "\x1b[38;5;231m"},           // white: exactly the cube's corner
        {0x07, 0x4C, "\x1b[38;5;203;48;5;124m"},  // light red on red
        {0x07, 0x70, "\x1b[38;5;16;48;5;248m"},   // black on light grey (170: the grey 168)
        {0x8C, 0x0C, "\x1b[0;38;5;203m"},         // blink off needs a reset
        {0x4C, 0x0C, "\x1b[49m"},                 // black background: the terminal's own
        {0x04, 0x07, "\x1b[0m"},
    };
    for (const ChangeCase& c : standard) {
        EXPECT_EQ(AttributeChange(c.from, c.to, 0x07, TerminalColours::Standard256), c.sequence)
            << std::hex << int(c.from) << " -> " << int(c.to);
    }
    const ChangeCase trueColour[] = {
        {0x07, 0x04, "\x1b[38;2;170;0;0m"},
        {0x07, 0x0C, "\x1b[38;2;255;85;85m"},
        {0x07, 0x1E, "\x1b[38;2;255;255;85;48;2;0;0;170m"},  // yellow on blue
        {0x07, 0x87, "\x1b[5m"},
        {0x0C, 0x07, "\x1b[0m"},
    };
    for (const ChangeCase& c : trueColour) {
        EXPECT_EQ(AttributeChange(c.from, c.to, 0x07, TerminalColours::TrueColour), c.sequence)
            << std::hex << int(c.from) << " -> " << int(c.to);
    }
    EXPECT_EQ(AttributeChange(0x07, 0x1E, 0x1E, TerminalColours::TrueColour), "\x1b[0m");
    EXPECT_EQ(AttributeChange(0x1E, 0x1F, 0x1E, TerminalColours::Standard256), "\x1b[38;5;231m");
}

TEST(TerminalColours, FollowTermAndColorterm) {
    struct Case {
        const char* term;
        const char* colourTerm;
        TerminalColours colours;
    };
    const Case cases[] = {
        {nullptr, nullptr, TerminalColours::NoEscapes},
        {"", "truecolor", TerminalColours::NoEscapes},
        {"dumb", "truecolor", TerminalColours::NoEscapes},
        {"xterm", nullptr, TerminalColours::Sixteen},
        {"linux", "", TerminalColours::Sixteen},
        {"xterm", "yes", TerminalColours::Sixteen},
        {"xterm-256color", nullptr, TerminalColours::Standard256},
        {"tmux-256color", "", TerminalColours::Standard256},
        {"screen", "truecolor", TerminalColours::TrueColour},
        {"xterm-256color", "24bit", TerminalColours::TrueColour},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColoursFor(c.term, c.colourTerm), c.colours)
            << (c.term ? c.term : "(unset)") << ", " << (c.colourTerm ? c.colourTerm : "(unset)");
    }
}

// Where terminfo knows the TERM, its count of colours decides, not the name.
TEST(TerminalColours, FollowTerminfo) {
    EXPECT_EQ(TerminfoColours("screen"), 8);
    EXPECT_EQ(TerminfoColours("linux"), 8);
    EXPECT_EQ(TerminfoColours("tmux-256color"), 256);
    EXPECT_EQ(TerminfoColours("vt100"), -1);
    EXPECT_EQ(TerminfoColours("no-such-terminal-anywhere"), NoTerminfoEntry);
    EXPECT_EQ(TerminfoColours(nullptr), NoTerminfoEntry);
    struct Case {
        const char* term;
        int terminfoColours;
        TerminalColours colours;
    };
    const Case cases[] = {
        {"screen", 8, TerminalColours::Sixteen},
        {"xterm-16color", 16, TerminalColours::Sixteen},
        {"vt100", -1, TerminalColours::Sixteen},
        {"odd-256color", 8, TerminalColours::Sixteen},
        {"screen.xterm-new", 256, TerminalColours::Standard256},
        {"xterm-direct", 1 << 24, TerminalColours::TrueColour},
        {"xterm-16color", NoTerminfoEntry, TerminalColours::Sixteen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColoursFor(c.term, nullptr, c.terminfoColours), c.colours) << c.term;
    }
    EXPECT_EQ(ColoursFor("screen", "truecolor", 8), TerminalColours::TrueColour);
}

// DUSKHORIZON_PICTURE's words, each its own way of drawing; unset or empty
// the terminal's own; anything else, a near miss too, none.
TEST(PictureAsked, EachWordNamesItsWayOfDrawingAndNoOtherWordDoes) {
    struct Case {
        const char* value;
        std::optional<PictureAsked> asked;
    };
    const Case cases[] = {
        {nullptr, PictureAsked::TerminalsOwn},
        {"", PictureAsked::TerminalsOwn},
        {"halfblocks", PictureAsked::HalfBlocks},
        {"16", PictureAsked::Sixteen},
        {"256", PictureAsked::Standard256},
        {"24bit", PictureAsked::TrueColour},
        {"sixel", PictureAsked::Sixel},
        {"kitty", PictureAsked::Kitty},
        {"Kitty", std::nullopt},
        {"truecolor", std::nullopt},
        {"256 ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureAskedFor(c.value), c.asked) << (c.value ? c.value : "(unset)");
    }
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
    void ActAsTerminal(TerminalColours colours = TerminalColours::Sixteen) {
        console_->isTerminal = true;
        console_->colours = colours;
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
    ActAsTerminal();
    console_->Bell();
    console_->Written("\xFE ", 0x07);
    console_->Written("VGA\r\n", 0x09);
    console_->Written("\x01\x08", 0x07);
    EXPECT_EQ(Sent(), "\a\u25A0 \x1b[94mVGA\r\n\x1b[0m\u263A\b");
}

TEST_F(ConsoleOnPipe, AfterAClearTextMemoryIsDrawnInPlaceAndTheCursorPlaced) {
    ActAsTerminal();
    console_->terminalColumns = 100;
    console_->Cleared(0x07);
    EXPECT_EQ(Sent(), ScrolledClear(25));
    PutCell(2, 0, 219, 0x04);
    PutCell(3, 0, 177, 0x4C);
    PutCell(1, 2, 'x', 0x08);
    console_->TextWritten(text_, 0, 2560);
    // Every cell of the rows down to the last that shows anything is painted,
    // black in black (blanks keep whatever foreground is set); a full block
    // is a blank on its colour. The rows below are left as cleared, in the
    // terminal's colours; the cursor goes back.
    EXPECT_EQ(Sent(), "\x1b[1;1H\x1b[40m  \x1b[41m \x1b[91m\u2592\x1b[40m" + std::string(76, ' ') +
                          "\x1b[2;1H" + std::string(80, ' ') + "\x1b[3;1H \x1b[90mx" +
                          std::string(78, ' ') + "\x1b[1;1H");
    console_->CursorPlaced(text_, 1, 17);
    EXPECT_EQ(Sent(), "\x1b[17;1H");
    console_->Finish(text_, 17);
    EXPECT_EQ(Sent(), "\x1b[0m");
}

// The farewell's cells in each colour depth: its black painted, in the VGA's
// own where the terminal shows any colour; a full block a blank on its
// colour, but where a bright background is not to be had (the 16 colours),
// and where it blinks.
TEST_F(ConsoleOnPipe, TextMemoryIsPaintedInItsOwnColoursFullBlocksAsBackgrounds) {
    struct Case {
        TerminalColours colours;
        uint8_t glyph, attribute;
        const char* drawn;
    };
    const Case cases[] = {
        {TerminalColours::TrueColour, 219, 0x04, "\x1b[48;2;170;0;0m "},
        {TerminalColours::TrueColour, 219, 0x0C, "\x1b[48;2;255;85;85m "},
        {TerminalColours::TrueColour, 'A', 0x0C, "\x1b[38;2;255;85;85;48;2;0;0;0mA"},
        {TerminalColours::TrueColour, 'A', 0x70, "\x1b[38;2;0;0;0;48;2;170;170;170mA"},
        {TerminalColours::Standard256, 219, 0x04, "\x1b[48;5;124m "},
        {TerminalColours::Standard256, 177, 0x4C, "\x1b[38;5;203;48;5;124m\u2592"},
        {TerminalColours::Sixteen, 219, 0x04, "\x1b[41m "},
        {TerminalColours::Sixteen, 219, 0x0C, "\x1b[91;40m\u2588"},
        {TerminalColours::Sixteen, 219, 0x84, "\x1b[31;40;5m\u2588"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.glyph) << " in " << std::hex << int(c.attribute));
        console_ = std::make_unique<HostConsole>(fds_[1]);
        ActAsTerminal(c.colours);
        console_->terminalColumns = 1;
        console_->Cleared(0x07);
        Sent();
        PutCell(0, 0, c.glyph, c.attribute);
        console_->TextWritten(text_, 0, 160);
        EXPECT_EQ(Sent(), std::string("\x1b[1;1H") + c.drawn + "\x1b[1;1H");
    }
}

TEST_F(ConsoleOnPipe, ANarrowTerminalCutsRowsInsteadOfWrapping) {
    ActAsTerminal();
    console_->terminalColumns = 4;
    console_->Cleared(0x07);
    Sent();
    for (int column = 0; column < 80; ++column) {
        PutCell(column, 0, 'A' + column % 26, 0x07);
    }
    console_->TextWritten(text_, 0, 160);
    EXPECT_EQ(Sent(), "\x1b[1;1H\x1b[37;40mABCD\x1b[1;1H");
}

TEST_F(ConsoleOnPipe, ThePlainFormIsLinesOfTextWithoutEscapes) {
    ASSERT_FALSE(console_->isTerminal);
    ASSERT_EQ(console_->colours, TerminalColours::NoEscapes);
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

// The prompt after the program: where the cursor was left, unless that is
// on or above the last row drawn, which it would be written over; then on
// the row below it, the terminal scrolled a line where there is none.
TEST_F(ConsoleOnPipe, ThePromptLandsBelowTheLastRowTheTerminalShows) {
    struct Case {
        int terminalRows;
        int filledRows;  // rows 1 to this hold text memory's glyphs
        int cursorRow;   // where the program left the cursor at the end
        const char* end;
    };
    const Case cases[] = {
        // Right below already
        {.terminalRows = 25, .filledRows = 16, .cursorRow = 17, .end = "\x1b[0m"},
        // Further down: the program's choice
        {.terminalRows = 25, .filledRows = 16, .cursorRow = 20, .end = "\x1b[0m"},
        // Above the art
        {.terminalRows = 25, .filledRows = 16, .cursorRow = 1, .end = "\x1b[0m\x1b[17;1H"},
        // On its last row
        {.terminalRows = 25, .filledRows = 16, .cursorRow = 16, .end = "\x1b[0m\x1b[17;1H"},
        // No row below: one scrolled in
        {.terminalRows = 16, .filledRows = 16, .cursorRow = 1, .end = "\x1b[0m\x1b[16;1H\r\n"},
        // The rows the terminal has are drawn
        {.terminalRows = 10, .filledRows = 16, .cursorRow = 1, .end = "\x1b[0m\x1b[10;1H\r\n"},
        // Blank rows after the art are room enough
        {.terminalRows = 15, .filledRows = 13, .cursorRow = 1, .end = "\x1b[0m\x1b[14;1H"},
        // Nothing drawn: the cursor as it is
        {.terminalRows = 25, .filledRows = 0, .cursorRow = 1, .end = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.terminalRows << " rows, " << c.filledRows
                                        << " filled, cursor on " << c.cursorRow);
        ActAsTerminal();
        console_->terminalRows = c.terminalRows;
        for (int i = 0; i < TextMemoryBytes; i += 2) {
            text_[i] = ' ';
            text_[i + 1] = 0x07;
        }
        for (int row = 0; row < c.filledRows; ++row) {
            PutCell(0, row, 'x', 0x04);
        }
        console_->Cleared(0x07);
        console_->TextWritten(text_, 0, TextMemoryBytes);
        Sent();
        console_->Finish(text_, c.cursorRow);
        EXPECT_EQ(Sent(), c.end);
    }
}

// TERM and COLORTERM as a test needs them, put back afterwards.
class Environment {
  public:
    Environment(const char* term, const char* colourTerm) {
        Set("TERM", term);
        Set("COLORTERM", colourTerm);
    }
    ~Environment() {
        for (const auto& [name, value] : found_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    void Set(const std::string& name, const char* value) {
        const char* found = std::getenv(name.c_str());
        found_.emplace_back(name, found ? std::optional<std::string>(found) : std::nullopt);
        value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> found_;
};

// A pseudo-terminal of `columns` x `rows`; everything sent to it is read back.
class PseudoTerminal {
  public:
    PseudoTerminal(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        // As written: no '\n' made "\r\n" on the way.
        termios modes{};
        tcgetattr(slave, &modes);
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &modes);
    }
    ~PseudoTerminal() {
        close(master);
        close(slave);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    void Resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        EXPECT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    }
    std::string Sent() {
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
        return sent;
    }

    int master = -1;
    int slave = -1;
};

void FillFirstRow(uint8_t* text) {
    for (int i = 0; i < TextMemoryBytes; i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
    for (int column = 0; column < TextColumns; ++column) {
        text[2 * column] = static_cast<uint8_t>('A' + column % 26);
        text[2 * column + 1] = 0x04;
    }
}

std::string Letters(int count) {
    std::string row;
    for (int column = 0; column < count; ++column) {
        row += static_cast<char>('A' + column % 26);
    }
    return row;
}

// A real terminal (a pseudo-terminal) made narrower after the start: the
// rows drawn afterwards are cut at its new width, never wrapped.
TEST(HostConsoleOnATerminal, DrawsAtTheSizeTheTerminalHasWhenItDraws) {
    Environment environment("xterm", nullptr);
    PseudoTerminal terminal(100, 30);
    HostConsole console(terminal.slave);
    ASSERT_TRUE(console.isTerminal);
    EXPECT_EQ(console.colours, TerminalColours::Sixteen);
    EXPECT_EQ(console.terminalColumns, 100);

    terminal.Resize(60, 30);
    uint8_t text[TextMemoryBytes];
    FillFirstRow(text);
    console.Cleared(0x07);
    console.TextWritten(text, 0, 2 * TextColumns);
    EXPECT_EQ(terminal.Sent(),
              ScrolledClear(30) + "\x1b[1;1H\x1b[31;40m" + Letters(60) + "\x1b[1;1H");
}

// A terminal that takes no escape sequences gets the plain form, as a pipe
// does, with the bell, its lines cut at its width.
TEST(HostConsoleOnATerminal, ADumbOrUnnamedTerminalGetsPlainLinesAndTheBell) {
    for (const char* term : {"dumb", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(term ? term : "TERM unset");
        Environment environment(term, "truecolor");
        PseudoTerminal terminal(60, 10);
        HostConsole console(terminal.slave);
        ASSERT_TRUE(console.isTerminal);
        EXPECT_EQ(console.colours, TerminalColours::NoEscapes);

        console.Bell();
        console.Written("\xFE VGA\r\n", 0x09);
        uint8_t text[TextMemoryBytes];
        FillFirstRow(text);
        console.Cleared(0x07);
        console.TextWritten(text, 0, TextMemoryBytes);
        console.Finish(text, 1);
        EXPECT_EQ(terminal.Sent(), "\a\u25A0 VGA\n" + Letters(60) + "\n");
    }
}

}  // namespace
