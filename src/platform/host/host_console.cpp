#include "host_console.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "host_io.h"
#include "platform/core/console_text.h"
#include "platform/core/platform.h"
#include "platform/shared/bios_keys.h"
#include "platform/shared/standard_colours.h"
#include "platform/shared/text_encoding.h"
#include "platform/shared/vga_colour.h"
#include "terminfo_colours.h"

namespace {

// An attribute packs the foreground in its low four bits and the background in the three from bit
// 4: 0x1E is colour 14 on colour 1.
int Foreground(uint8_t attribute) {
    return attribute & 0x0F;
}
int Background(uint8_t attribute) {
    return (attribute >> 4) & 0x07;
}
bool Blinks(uint8_t attribute) {
    return (attribute & BlinkBit) != 0;
}

// The SGR parameters that make text colour `colour` the foreground (`layer`
// '3') or the background ('4'): the colour a VGA shows where the terminal
// can show it, else the terminal's own, whose look its theme decides.
std::string ColourParameters(int colour, char layer, TerminalColours colours) {
    switch (colours) {
        case TerminalColours::TrueColour: {
            Rgb rgb = TextColourRgb(colour);
            return layer + ("8;2;" + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" +
                            std::to_string(rgb.b));
        }
        case TerminalColours::Standard256:
            return layer + ("8;5;" + std::to_string(Nearest256(TextColourRgb(colour))));
        case TerminalColours::Sixteen:
        case TerminalColours::NoEscapes:
            break;
    }
    int first = layer == '4' ? 40 : colour >= 8 ? 90 : 30;  // bright foregrounds are 90 to 97
    return std::to_string(first + AnsiColour(colour & 7));
}

void AppendParameter(std::string& parameters, std::string_view code) {
    if (!parameters.empty()) {
        parameters += ';';
    }
    parameters += code;
}

// The glyphs that show nothing of their foreground.
bool ShowsNoForeground(uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 255;
}

constexpr uint8_t FullBlock = 219;

}  // namespace

ConsolePen PenFor(uint8_t attribute, std::optional<uint8_t> defaults, TerminalColours colours) {
    ConsolePen pen;
    if (!defaults || Foreground(attribute) != Foreground(*defaults)) {
        pen.foreground = ColourParameters(Foreground(attribute), '3', colours);
    }
    if (!defaults || Background(attribute) != Background(*defaults)) {
        pen.background = ColourParameters(Background(attribute), '4', colours);
    }
    pen.blink = Blinks(attribute);
    return pen;
}

std::string PenChange(const ConsolePen& from, const ConsolePen& to) {
    if (from == to) {
        return {};
    }
    const ConsolePen defaults;
    std::string parameters;
    if (to == defaults) {
        parameters = "0";
    } else if (from.blink && !to.blink) {
        // Only a reset turns blinking off everywhere; then set what differs from it.
        parameters = "0";
        if (to.foreground != defaults.foreground) {
            AppendParameter(parameters, to.foreground);
        }
        if (to.background != defaults.background) {
            AppendParameter(parameters, to.background);
        }
    } else {
        if (from.foreground != to.foreground) {
            AppendParameter(parameters, to.foreground);
        }
        if (from.background != to.background) {
            AppendParameter(parameters, to.background);
        }
        if (to.blink && !from.blink) {
            AppendParameter(parameters, "5");
        }
    }
    return "\x1b[" + parameters + "m";
}

// With 25 rows the cursor goes to row 25 and 25 line feeds follow. They must start on the last
// row: higher up, the first ones would only move the cursor down and some rows would stay.
std::string ScrolledClear(int rows) {
    return "\x1b[" + std::to_string(rows) + ";1H" + std::string(static_cast<size_t>(rows), '\n') +
           "\x1b[H";
}

std::string AttributeChange(uint8_t from, uint8_t to, uint8_t start, TerminalColours colours) {
    return PenChange(PenFor(from, start, colours), PenFor(to, start, colours));
}

// `colours` is computed from isTerminal, which works because the class declares isTerminal first.
// If the size cannot be read, the 80 x 25 defaults stay.
HostConsole::HostConsole(int outputFd)
    : isTerminal(isatty(outputFd) == 1),
      colours(isTerminal ? TerminalColoursHere() : TerminalColours::NoEscapes),
      fd_(outputFd) {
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
    shownPen_ = {};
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
    // The list is moved out before the replay, and the member is cleared so that it is surely
    // empty for the next Hold. Pieces go out in the order they came, each in the attribute it was
    // written with.
    std::vector<HeldOutput> output = std::move(heldOutput_);
    heldOutput_.clear();
    for (const HeldOutput& held : output) {
        Write(held.bytes, held.attribute);
    }
}

void HostConsole::SetAttribute(uint8_t attribute) {
    SetPen(PenFor(attribute, startAttribute_, colours));
}

void HostConsole::SetPen(const ConsolePen& pen) {
    pending_ += PenChange(shownPen_, pen);
    shownPen_ = pen;
}

void HostConsole::MoveTo(int column, int row) {
    pending_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void HostConsole::Written(std::string_view bytes, uint8_t attribute) {
    if (held_) {
        // The bytes are copied, as the view need not outlive the call.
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
                // Backspace and carriage return move a cursor, which plain output does not have,
                // so they are dropped there.
                pending_ += TakesEscapes() ? "\b" : "";
                break;
            case 10:
                pending_ += '\n';
                break;
            case 13:
                pending_ += TakesEscapes() ? "\r" : "";
                break;
            default:
                if (TakesEscapes()) {
                    // Asked for at each glyph, but it adds bytes only when the look changes.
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
        // Hold must have been given a callable bell: calling an empty function throws.
        ringHeldBell_();
    } else if (isTerminal) {
        pending_ += '\a';
        Send();
    }
}

void HostConsole::Cleared(uint8_t attribute) {
    // From here text row 1 is the terminal's row 1. The flags are reset in the plain form too,
    // where the new screen then counts as not yet sent.
    anchored_ = true;
    plainScreenSent_ = false;
    lastDrawnRow_ = 0;
    cursorColumn_ = cursorRow_ = 1;
    if (!TakesEscapes()) {
        return;
    }
    SetAttribute(attribute);  // the terminal clears in the current background
    if (isTerminal) {
        // Read again before the clear, because ScrolledClear has to reach the row that is last
        // now.
        TerminalSize(fd_, terminalColumns, terminalRows);
    }
    pending_ += ScrolledClear(terminalRows);
    Send();
}

bool HostConsole::RowShowsAnything(const uint8_t* textMemory, int row) const {
    const uint8_t* cells = textMemory + 2 * TextColumns * row;
    for (int column = 0; column < TextColumns; ++column) {
        if (!ShowsNoForeground(cells[2 * column]) ||
            Background(cells[2 * column + 1]) != Background(startAttribute_)) {
            return true;
        }
    }
    return false;
}

// A row of text memory is the VGA's screen, black and all: every cell is
// painted in its own colours, none left to the terminal's default colours,
// which may be black on white. A full block is a blank on a background of
// its colour, which no font draws with a seam beside the next cell; so is a
// blank, whatever foreground is set.
void HostConsole::DrawRow(const uint8_t* textMemory, int row) {
    const uint8_t* cells = textMemory + 2 * TextColumns * row;
    int columns = std::min(TextColumns, terminalColumns);
    lastDrawnRow_ = std::max(lastDrawnRow_, row + 1);
    MoveTo(1, row + 1);
    for (int column = 0; column < columns; ++column) {
        uint8_t glyph = cells[2 * column];
        uint8_t attribute = cells[2 * column + 1];
        ConsolePen pen = PenFor(attribute, std::nullopt, colours);
        // The 16 colours give only the dark eight as backgrounds everywhere.
        bool asBackground = glyph == FullBlock && !Blinks(attribute) &&
                            (colours != TerminalColours::Sixteen || Foreground(attribute) < 8);
        if (asBackground) {
            pen.background = ColourParameters(Foreground(attribute), '4', colours);
            glyph = ' ';
        }
        if (ShowsNoForeground(glyph) && !pen.blink) {
            pen.foreground = shownPen_.foreground;
        }
        SetPen(pen);
        AppendUtf8(pending_, Cp437ToUnicode(glyph));
    }
}

void HostConsole::TextWritten(const uint8_t* textMemory, int offset, int count) {
    if (!TakesEscapes() || !anchored_) {
        return;  // the plain form sends the screen once the cursor is placed
    }
    // Drawn at the size the terminal has now: it may have been made smaller
    // since the start, and a row wider than the terminal would wrap.
    TerminalSize(fd_, terminalColumns, terminalRows);
    int firstRow = offset / (2 * TextColumns);
    int lastRow = std::min((offset + count - 1) / (2 * TextColumns), terminalRows - 1);
    // The rows written down to the last that shows anything, or that was
    // drawn before: below that the terminal's own colours stay, for the
    // shell's prompt.
    int lastPainted = std::min(lastRow, lastDrawnRow_ - 1);
    for (int row = lastRow; row > lastPainted; --row) {
        if (RowShowsAnything(textMemory, row)) {
            lastPainted = row;
        }
    }
    if (lastPainted < firstRow) {
        return;
    }
    for (int row = firstRow; row <= lastPainted; ++row) {
        DrawRow(textMemory, row);
    }
    MoveTo(cursorColumn_, cursorRow_);
    Send();
}

void HostConsole::SendPlainScreen(const uint8_t* textMemory, int cursorRow) {
    // A terminal narrower than the screen would wrap its rows.
    if (isTerminal) {
        TerminalSize(fd_, terminalColumns, terminalRows);
    }
    int columns = std::min(TextColumns, terminalColumns);
    pending_ += TextScreenAsPlainText(textMemory, columns, TextRows, cursorRow);
    plainScreenSent_ = true;
    Send();
}

void HostConsole::CursorPlaced(const uint8_t* textMemory, int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
    if (!anchored_) {
        return;
    }
    // Plain output cannot move a cursor, so a placement after a clear sends the whole screen
    // instead.
    if (!TakesEscapes()) {
        SendPlainScreen(textMemory, row);
        return;
    }
    MoveTo(column, row);
    Send();
}

// On a 25-row terminal, row 10 puts the prompt on row 11; row 25 has none below, so a line feed on
// the last row scrolls. The caller sends the result.
void HostConsole::PutPromptBelow(int row) {
    TerminalSize(fd_, terminalColumns, terminalRows);
    if (row < terminalRows) {
        MoveTo(1, row + 1);
    } else {
        MoveTo(1, terminalRows);
        pending_ += "\r\n";
    }
}

void HostConsole::Finish(const uint8_t* textMemory, int cursorRow) {
    if (!TakesEscapes()) {
        if (anchored_ && !plainScreenSent_) {
            SendPlainScreen(textMemory, cursorRow);
        }
        return;
    }
    // Before any scrolling: the new row comes in the current background.
    if (shownPen_ != ConsolePen{}) {
        pending_ += "\x1b[0m";
        shownPen_ = {};
    }
    if (anchored_ && cursorRow <= lastDrawnRow_) {
        PutPromptBelow(lastDrawnRow_);
    }
    Send();
}

void HostConsoleView::StartScreen(uint8_t mode, uint8_t* textMemory, int& column, int& row,
                                  int& columns, int& rows) {
    ConsoleView::StartScreen(mode, textMemory, column, row, columns, rows);
    // Follows the base call, so the area fitted to the terminal replaces the size the base gave.
    console.Size(columns, rows);
    console.SetStartAttribute(0x07);
}

void HostConsoleView::Written(std::string_view bytes) {
    // The attribute is taken now, since held bytes may go out after it has changed.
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

void TellingConsoleView::Written(std::string_view bytes) {
    HostConsoleView::Written(bytes);
    textChanged_();
}

void TellingConsoleView::Cleared() {
    HostConsoleView::Cleared();
    textChanged_();
}

void TellingConsoleView::TextWritten(int offset, int count) {
    HostConsoleView::TextWritten(offset, count);
    textChanged_();
}

void TellingConsoleView::CursorPlaced() {
    HostConsoleView::CursorPlaced();
    textChanged_();
}

void WaitForTypedKey(TerminalHost& host) {
    char byte;
    if (host.Read(&byte, 1, host.Now() + std::chrono::milliseconds(50)) != 1) {
        if (host.InputEnded()) {
            NoteBreak();  // the end of input: nothing more can come
        }
        return;
    }
    std::optional<BiosKey> key = byte == '\n' ? KeyForName("enter") : KeyForCharacter(byte);
    if (key) {
        PushKeystroke(key->character, key->scanCode);
    }
}
