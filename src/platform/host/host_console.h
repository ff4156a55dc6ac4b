// The host console: the terminal (or pipe, or file) the program was started
// from, as the text console of every real machine.
//
// On a terminal, console output and text memory become UTF-8 and escape
// sequences (code page 437 glyphs, the 16 text colours, blink); anywhere
// else (a pipe, a file, a terminal whose TERM is unset or "dumb") they
// become plain lines of text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/machine.h"
#include "platform/shared/vga_colour.h"
#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_host.h"

// What the terminal's colours are set to: each layer's SGR parameters ("39"
// and "49": the terminal's own default colours), and blinking.
struct ConsolePen {
    std::string foreground = "39";
    std::string background = "49";
    bool blink = false;
    bool operator==(const ConsolePen&) const = default;
};

// The pen of attribute `attribute` on a terminal that shows `colours`; the
// colours of `defaults`, where there is one, stand for the terminal's own.
ConsolePen PenFor(uint8_t attribute, std::optional<uint8_t> defaults, TerminalColours colours);

// The shortest SGR sequence from pen `from` to pen `to`; empty when nothing
// changes.
std::string PenChange(const ConsolePen& from, const ConsolePen& to);

// The shortest SGR sequence that turns the colours of attribute `from` into
// those of `to` on a terminal that shows `colours`; `start` is the console's
// starting attribute, whose colours stand for the terminal's own default
// colours. Empty when nothing changes.
std::string AttributeChange(uint8_t from, uint8_t to, uint8_t start, TerminalColours colours);

// A clear of a terminal of `rows` rows that keeps what it showed: line
// feeds on its last row scroll every row up into its history, where a clear
// would erase them for good on the terminals (xterm; tmux with
// scroll-on-clear off) that keep no cleared screen. The rows come in blank
// in the current background, as a clear leaves them; the cursor goes home.
std::string ScrolledClear(int rows);

class HostConsole {
  public:
    explicit HostConsole(int outputFd);

    // The console area: the terminal's size, at most 80 x 25 (80 x 25 when
    // it cannot be read).
    void Size(int& columns, int& rows) const;
    void SetStartAttribute(uint8_t attribute);

    void Written(std::string_view bytes, uint8_t attribute);
    void Bell();
    void Cleared(uint8_t attribute);
    void TextWritten(const uint8_t* textMemory, int offset, int count);
    void CursorPlaced(const uint8_t* textMemory, int column, int row);  // from 1
    // The program ends with the cursor on `cursorRow`: colours back to the
    // terminal's own, and in the plain form the text screen if it has not
    // gone out yet. The shell's prompt never lands on text memory drawn on
    // the terminal: with the cursor on or above the last row drawn, it goes
    // to the row below that one, the terminal scrolled up a line where that
    // row was its last.
    void Finish(const uint8_t* textMemory, int cursorRow);

    // While something else covers the terminal (the bare terminal's
    // picture): output waits for Release, and the bell goes to `ringBell`.
    void Hold(std::function<void()> ringBell);
    void Release();

    bool isTerminal;  // the bell rings, and the size is the terminal's
    // Escape sequences, in these colours, unless NoEscapes: then plain text.
    TerminalColours colours;
    // The terminal's size as last read: at the start, then whenever text
    // memory is drawn.
    int terminalColumns = 80;
    int terminalRows = 25;

  private:
    struct HeldOutput {
        std::string bytes;
        uint8_t attribute;
    };

    void Write(std::string_view bytes, uint8_t attribute);
    void Send();
    void MoveTo(int column, int row);  // from 1
    void SetAttribute(uint8_t attribute);
    void SetPen(const ConsolePen& pen);
    bool RowShowsAnything(const uint8_t* textMemory, int row) const;
    bool TakesEscapes() const { return colours != TerminalColours::NoEscapes; }
    void DrawRow(const uint8_t* textMemory, int row);
    void SendPlainScreen(const uint8_t* textMemory, int cursorRow);
    void PutPromptBelow(int row);

    int fd_;
    std::string pending_;  // what goes out is built here, then written in one go
    uint8_t startAttribute_ = 0x07;
    ConsolePen shownPen_;    // what the terminal's colours are set to now
    bool anchored_ = false;  // screen row 1 is text row 1 (after a clear)
    bool plainScreenSent_ = false;
    int lastDrawnRow_ = 0;  // from 1, since the clear; 0 for none
    int cursorColumn_ = 1;
    int cursorRow_ = 1;
    bool held_ = false;
    std::function<void()> ringHeldBell_;
    std::vector<HeldOutput> heldOutput_;
};

// The host console as a machine's console: each change read from the
// platform's state as it is told.
class HostConsoleView : public ConsoleView {
  public:
    explicit HostConsoleView(int outputFd) : console(outputFd) {}

    // The area fits the terminal; it starts in light grey on black.
    void StartScreen(uint8_t mode, uint8_t* textMemory, int& column, int& row, int& columns,
                     int& rows) override;
    void Written(std::string_view bytes) override;
    void Bell() override;
    void Cleared() override;
    void TextWritten(int offset, int count) override;
    void CursorPlaced() override;
    void Finish();

    HostConsole console;
};

// The host console of a machine that draws text mode itself (the window):
// `textChanged` hears of every change to text memory and the cursor.
class TellingConsoleView : public HostConsoleView {
  public:
    TellingConsoleView(int outputFd, std::function<void()> textChanged)
        : HostConsoleView(outputFd), textChanged_(std::move(textChanged)) {}

    void Written(std::string_view bytes) override;
    void Cleared() override;
    void TextWritten(int offset, int count) override;
    void CursorPlaced() override;

  private:
    std::function<void()> textChanged_;
};

// Waits a little for a key typed into the terminal, line by line (the
// console's keyboard while no display reads keys).
void WaitForTypedKey(TerminalHost& host);
