/*
 * Turns console output and changes to text memory into bytes on one file descriptor, in one of two
 * forms chosen by isatty. On a terminal, text and escape sequences gather in pending until Send
 * writes them, and shownAttribute_ tracks the last colours asked for so that only differences go
 * out. Rows of text memory are drawn only after Cleared has lined the terminal's rows up with
 * them. In the plain form characters go out uncoloured, and after a clear the whole screen follows
 * when the cursor is placed, or from Finish if it never was.
 */
#include "terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "codepage437.h"
#include "console_text.h"
#include "platform.h"

namespace {

constexpr uint8_t BlinkBit = 0x80;

int Foreground(uint8_t attribute) {
    return attribute & 0x0F;
}
int Background(uint8_t attribute) {
    // Three bits only, as bit 7 is the blink flag: 0x9E is foreground 14 on background 1,
    // blinking. A background therefore never needs the bright codes.
    return (attribute >> 4) & 0x07;
}
bool Blinks(uint8_t attribute) {
    return (attribute & BlinkBit) != 0;
}

// SGR parameter for a foreground colour, the start's meaning the default.
int ForegroundCode(int colour, uint8_t start) {
    if (colour == Foreground(start)) {
        return 39;
    }
    // Colours 8 to 15 are the bright forms of 0 to 7: 4 gives 30 + 1 = 31, and 12 gives 90 + 1 =
    // 91.
    return (colour >= 8 ? 90 : 30) + AnsiColour(colour & 7);
}

int BackgroundCode(int colour, uint8_t start) {
    if (colour == Background(start)) {
        return 49;
    }
    return 40 + AnsiColour(colour);
}

void AppendParameter(std::string& parameters, int code) {
    if (!parameters.empty()) {
        parameters += ';';
    }
    parameters += std::to_string(code);
}

bool IsDefault(uint8_t attribute, uint8_t start) {
    return !Blinks(attribute) && Foreground(attribute) == Foreground(start) &&
           Background(attribute) == Background(start);
}

}  // namespace

int AnsiColour(int textColour) {
    // Text colours go blue, green, cyan, red...; the terminal's red, green, yellow, blue...
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Both orders use one bit per primary with red and blue swapped, so 1 becomes 4 and 3 becomes
    // 6, while 0, 2, 5 and 7 stay. The mask folds a bright colour onto its hue.
    return ansi[textColour & 7];
}

std::string AttributeChange(uint8_t from, uint8_t to, uint8_t start) {
    bool sameLook = Foreground(from) == Foreground(to) && Background(from) == Background(to) &&
                    Blinks(from) == Blinks(to);
    if (sameLook) {
        return {};
    }
    std::string parameters;
    if (IsDefault(to, start)) {
        parameters = "0";
    } else if (Blinks(from) && !Blinks(to)) {
        // Only a reset turns blinking off everywhere; then set what differs from it.
        parameters = "0";
        // The reset has already brought back the start's colours, so these tests compare with
        // start and not with from: 0x87 to 0x17 with start 0x07 gives "0;44".
        if (Foreground(to) != Foreground(start)) {
            AppendParameter(parameters, ForegroundCode(Foreground(to), start));
        }
        if (Background(to) != Background(start)) {
            AppendParameter(parameters, BackgroundCode(Background(to), start));
        }
    } else {
        // Each part that differs adds its own parameter: 0x07 to 0x1E with start 0x07 gives
        // "93;44".
        if (Foreground(from) != Foreground(to)) {
            AppendParameter(parameters, ForegroundCode(Foreground(to), start));
        }
        if (Background(from) != Background(to)) {
            AppendParameter(parameters, BackgroundCode(Background(to), start));
        }
        if (Blinks(to) && !Blinks(from)) {
            AppendParameter(parameters, 5);
        }
    }
    return "\x1b[" + parameters + "m";
}

TerminalConsole::TerminalConsole(int outputFd) : isTerminal(isatty(outputFd) == 1), fd_(outputFd) {
    // A failed query or a zero size keeps the 80 x 25 of the member initialisers.
    winsize size{};
    if (isTerminal && ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        terminalColumns = size.ws_col;
        terminalRows = size.ws_row;
    }
}

void TerminalConsole::Size(int& columns, int& rows) const {
    columns = std::min(terminalColumns, TextColumns);
    rows = std::min(terminalRows, TextRows);
}

// Sends nothing: the terminal's present colours are taken to be this attribute, so the call
// belongs before any coloured output.
void TerminalConsole::SetStartAttribute(uint8_t attribute) {
    startAttribute_ = attribute;
    shownAttribute_ = attribute;
}

// A partial write moves sent on, a full terminal is waited for 100 ms at a time, and an
// interrupted write is repeated. Any other result drops the rest, since pending is emptied either
// way.
void TerminalConsole::Send() {
    size_t sent = 0;
    while (sent < pending.size()) {
        ssize_t n = write(fd_, pending.data() + sent, pending.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd output{fd_, POLLOUT, 0};
            poll(&output, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            break;  // nowhere to write: the console never fails the program
        }
    }
    pending.clear();
}

void TerminalConsole::SetAttribute(uint8_t attribute) {
    pending += AttributeChange(shownAttribute_, attribute, startAttribute_);
    shownAttribute_ = attribute;
}

void TerminalConsole::MoveTo(int column, int row) {
    pending += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void TerminalConsole::Written(std::string_view bytes, uint8_t attribute) {
    for (char c : bytes) {
        auto code = static_cast<uint8_t>(c);
        switch (code) {
            case 7:
                break;  // rung through Bell
            case 8:
                pending += isTerminal ? "\b" : "";
                break;
            case 10:
                pending += '\n';
                break;
            case 13:
                pending += isTerminal ? "\r" : "";
                break;
            default:
                // Colours are set only ahead of a glyph, so a line end by itself brings no escape
                // sequence.
                if (isTerminal) {
                    SetAttribute(attribute);
                }
                AppendUtf8(pending, Cp437ToUnicode(code));
                break;
        }
    }
    Send();
}

void TerminalConsole::Bell() {
    if (isTerminal) {
        pending += '\a';
        Send();
    }
}

// Until this runs, TextWritten and CursorPlaced send nothing, because the terminal row that holds
// text row 1 is not known. The plain form just notes that a new screen is due.
void TerminalConsole::Cleared(uint8_t attribute) {
    anchored_ = true;
    plainScreenSent_ = false;
    cursorColumn_ = cursorRow_ = 1;
    if (!isTerminal) {
        return;
    }
    SetAttribute(attribute);  // the terminal clears in the current background
    pending += "\x1b[H\x1b[2J";
    Send();
}

void TerminalConsole::DrawRow(const uint8_t* textMemory, int row) {
    const uint8_t* cells = textMemory + 2 * TextColumns * row;
    int columns = std::min(TextColumns, terminalColumns);
    // Past the last cell that shows anything, the cleared screen already looks right.
    int last = -1;
    for (int column = 0; column < columns; ++column) {
        uint8_t glyph = cells[2 * column];
        bool blank = glyph == ' ' || glyph == 0 || glyph == 255;
        if (!blank || Background(cells[2 * column + 1]) != Background(startAttribute_)) {
            last = column;
        }
    }
    if (last < 0) {
        return;
    }
    MoveTo(1, row + 1);
    for (int column = 0; column <= last; ++column) {
        SetAttribute(cells[2 * column + 1]);
        AppendUtf8(pending, Cp437ToUnicode(cells[2 * column]));
    }
}

void TerminalConsole::TextWritten(const uint8_t* textMemory, int offset, int count) {
    if (!isTerminal || !anchored_) {
        return;  // the plain form sends the screen once the cursor is placed
    }
    int firstRow = offset / (2 * TextColumns);
    // Offsets count bytes, 160 to a row: offset 150 with count 20 ends at byte 169, so rows 0 and
    // 1 are both redrawn. Rows below the terminal's last one are left out.
    int lastRow = std::min((offset + count - 1) / (2 * TextColumns), terminalRows - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        DrawRow(textMemory, row);
    }
    // Drawing moved the terminal's cursor, so it goes back to where the program last placed it.
    MoveTo(cursorColumn_, cursorRow_);
    Send();
}

void TerminalConsole::SendPlainScreen(const uint8_t* textMemory, int cursorRow) {
    pending += TextScreenAsPlainText(textMemory, TextColumns, TextRows, cursorRow);
    plainScreenSent_ = true;
    Send();
}

void TerminalConsole::CursorPlaced(const uint8_t* textMemory, int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
    if (!anchored_) {
        return;
    }
    if (!isTerminal) {
        SendPlainScreen(textMemory, row);
        return;
    }
    MoveTo(column, row);
    Send();
}

void TerminalConsole::Finish(const uint8_t* textMemory, int cursorRow) {
    if (!isTerminal) {
        if (anchored_ && !plainScreenSent_) {
            SendPlainScreen(textMemory, cursorRow);
        }
        return;
    }
    if (shownAttribute_ != startAttribute_) {
        pending += "\x1b[0m";
        shownAttribute_ = startAttribute_;
    }
    Send();
}
