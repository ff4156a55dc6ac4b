// The terminal the program was started from as its text console.
//
// On a terminal, console output and text memory become UTF-8 and escape
// sequences (code page 437 glyphs, the 16 text colours, blink); anywhere
// else (a pipe, a file) they become plain lines of text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The shortest SGR sequence that turns the colours of attribute `from` into
// those of `to` on the terminal; `start` is the console's starting attribute,
// whose colours stand for the terminal's own default colours. Empty when
// nothing changes.
std::string AttributeChange(uint8_t from, uint8_t to, uint8_t start);

// The terminal's colour number (0 to 7, ANSI order) of a text colour's hue.
int AnsiColour(int textColour);

struct TerminalConsole {
    explicit TerminalConsole(int outputFd);

    // The console area: the terminal's size, at most 80 x 25 (80 x 25 when
    // it cannot be read).
    void Size(int& columns, int& rows) const;
    void SetStartAttribute(uint8_t attribute);

    void Written(std::string_view bytes, uint8_t attribute);
    void Bell();
    void Cleared(uint8_t attribute);
    void TextWritten(const uint8_t* textMemory, int offset, int count);
    void CursorPlaced(const uint8_t* textMemory, int column, int row);  // from 1
    // The program ends: colours back to the terminal's own, and in the plain
    // form the text screen if it has not gone out yet.
    void Finish(const uint8_t* textMemory, int cursorRow);

    bool isTerminal;
    int terminalColumns = 80;
    int terminalRows = 25;

    // What goes out is built here, then written in one go.
    std::string pending;
    void Send();

  private:
    void MoveTo(int column, int row);  // from 1
    void SetAttribute(uint8_t attribute);
    void DrawRow(const uint8_t* textMemory, int row);
    void SendPlainScreen(const uint8_t* textMemory, int cursorRow);

    int fd_;
    uint8_t startAttribute_ = 0x07;
    uint8_t shownAttribute_ = 0x07;  // what the terminal's colours stand for now
    bool anchored_ = false;          // screen row 1 is text row 1 (after a clear)
    bool plainScreenSent_ = false;
    int cursorColumn_ = 1;
    int cursorRow_ = 1;
};
