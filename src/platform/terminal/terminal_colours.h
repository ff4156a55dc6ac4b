// What the terminal the program was started from can show, as its TERM and
// COLORTERM tell: the host console's farewell and the bare terminal's
// picture both go by this.
#pragma once

enum class TerminalColours {
    NoEscapes,    // TERM unset or "dumb": plain text, not one escape sequence
    Sixteen,      // the terminal's own 16 colours, whatever its theme makes them
    Standard256,  // TERM names a 256-colour terminal: the 256 standard colours
    TrueColour,   // COLORTERM says "truecolor" or "24bit": any 24-bit colour
};

// TERM names a terminal that takes escape sequences: set, and not "dumb".
bool TermTakesEscapes(const char* term);
// For the values of TERM and COLORTERM (null where unset).
TerminalColours ColoursFor(const char* term, const char* colourTerm);
// For this process's environment.
TerminalColours TerminalColoursHere();
