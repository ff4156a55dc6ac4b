#include "host_console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "host_io.h"
#include "platform/core/platform.h"
#include "platform/shared/bios_keys.h"
#include "platform/shared/console_text.h"
#include "platform/shared/text_encoding.h"

namespace {

constexpr uint8_t BlinkBit = 0x80;

int Foreground(uint8_t attribute) {
    return attribute & 0x0F;
}
int Background(uint8_t attribute) {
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
        if (Foreground(to) != Foreground(start)) {
            AppendParameter(parameters, ForegroundCode(Foreground(to), start));
        }
        if (Background(to) != Background(start)) {
            AppendParameter(parameters, BackgroundCode(Background(to), start));
        }
    } else {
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

HostConsole::HostConsole(int outputFd) : isTerminal(isatty(outputFd) == 1), fd_(outputFd) {
    if (isTerminal) {
        TerminalSize(outputFd, terminalColumns, terminalRows);
    }
}

void HostConsole::Size(int& columns, int& rows) const {
    columns = std::min(terminalColumns, TextColumns);
    rows = std::min(terminalRows, TextRows);
}

void HostConsole::SetStartAttribute(uint8_t attribute) {
    startAttribute_ = attribute;
    shownAttribute_ = attribute;
}

void HostConsole::Send() {
    WriteAll(fd_, pending_);
    pending_.clear();
}

void HostConsole::Hold(std::function<void()> ringBell) {
    held_ = true;
    ringHeldBell_ = std::move(ringBell);
}

void HostConsole::Release() {
    held_ = false;
    ringHeldBell_ = nullptr;
    std::vector<HeldOutput> output = std::move(heldOutput_);
    heldOutput_.clear();
    for (const HeldOutput& held : output) {
        Write(held.bytes, held.attribute);
    }
}

void HostConsole::SetAttribute(uint8_t attribute) {
    pending_ += AttributeChange(shownAttribute_, attribute, startAttribute_);
    shownAttribute_ = attribute;
}

void HostConsole::MoveTo(int column, int row) {
    pending_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void HostConsole::Written(std::string_view bytes, uint8_t attribute) {
    if (held_) {
        heldOutput_.push_back({std::string(bytes), attribute});
    } else {
        Write(bytes, attribute);
    }
}

void HostConsole::Write(std::string_view bytes, uint8_t attribute) {
    for (char c : bytes) {
        auto code = static_cast<uint8_t>(c);
        switch (code) {
            case 7:
                break;  // rung through Bell
            case 8:
                pending_ += isTerminal ? "\b" : "";
                break;
            case 10:
                pending_ += '\n';
                break;
            case 13:
                pending_ += isTerminal ? "\r" : "";
                break;
            default:
                if (isTerminal) {
                    SetAttribute(attribute);
                }
                AppendUtf8(pending_, Cp437ToUnicode(code));
                break;
        }
    }
    Send();
}

void HostConsole::Bell() {
    if (held_) {
        ringHeldBell_();
    } else if (isTerminal) {
        pending_ += '\a';
        Send();
    }
}

void HostConsole::Cleared(uint8_t attribute) {
    anchored_ = true;
    plainScreenSent_ = false;
    cursorColumn_ = cursorRow_ = 1;
    if (!isTerminal) {
        return;
    }
    SetAttribute(attribute);  // the terminal clears in the current background
    pending_ += "\x1b[H\x1b[2J";
    Send();
}

void HostConsole::DrawRow(const uint8_t* textMemory, int row) {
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
        AppendUtf8(pending_, Cp437ToUnicode(cells[2 * column]));
    }
}

void HostConsole::TextWritten(const uint8_t* textMemory, int offset, int count) {
    if (!isTerminal || !anchored_) {
        return;  // the plain form sends the screen once the cursor is placed
    }
    // Drawn at the size the terminal has now: it may have been made smaller
    // since the start, and a row wider than the terminal would wrap.
    TerminalSize(fd_, terminalColumns, terminalRows);
    int firstRow = offset / (2 * TextColumns);
    int lastRow = std::min((offset + count - 1) / (2 * TextColumns), terminalRows - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        DrawRow(textMemory, row);
    }
    MoveTo(cursorColumn_, cursorRow_);
    Send();
}

void HostConsole::SendPlainScreen(const uint8_t* textMemory, int cursorRow) {
    pending_ += TextScreenAsPlainText(textMemory, TextColumns, TextRows, cursorRow);
    plainScreenSent_ = true;
    Send();
}

void HostConsole::CursorPlaced(const uint8_t* textMemory, int column, int row) {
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

void HostConsole::Finish(const uint8_t* textMemory, int cursorRow) {
    if (!isTerminal) {
        if (anchored_ && !plainScreenSent_) {
            SendPlainScreen(textMemory, cursorRow);
        }
        return;
    }
    if (shownAttribute_ != startAttribute_) {
        pending_ += "\x1b[0m";
        shownAttribute_ = startAttribute_;
    }
    Send();
}

void HostConsoleView::StartScreen(uint8_t mode, uint8_t* textMemory, int& column, int& row,
                                  int& columns, int& rows) {
    ConsoleView::StartScreen(mode, textMemory, column, row, columns, rows);
    console.Size(columns, rows);
    console.SetStartAttribute(0x07);
}

void HostConsoleView::Written(std::string_view bytes) {
    console.Written(bytes, CurrentAttribute());
}

void HostConsoleView::Bell() {
    console.Bell();
}

void HostConsoleView::Cleared() {
    console.Cleared(CurrentAttribute());
}

void HostConsoleView::TextWritten(int offset, int count) {
    console.TextWritten(TextMemoryView(), offset, count);
}

void HostConsoleView::CursorPlaced() {
    console.CursorPlaced(TextMemoryView(), CursorColumn(), CursorRow());
}

void HostConsoleView::Finish() {
    console.Finish(TextMemoryView(), CursorRow());
}

void WaitForTypedKey() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 50) <= 0) {
        return;
    }
    char byte;
    if (read(STDIN_FILENO, &byte, 1) != 1) {
        NoteBreak();  // the end of input: nothing more can come
        return;
    }
    std::optional<BiosKey> key = byte == '\n' ? KeyForName("enter") : KeyForCharacter(byte);
    if (key) {
        PushKeystroke(key->character, key->scanCode);
    }
}
