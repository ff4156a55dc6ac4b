// What the terminal the program was started from can show, as its TERM,
// terminfo's entry for it and COLORTERM tell: the host console's farewell
// and the bare terminal's picture both go by this.
#pragma once

#include <optional>

enum class TerminalColours {
    NoEscapes,    // TERM unset or "dumb": plain text, not one escape sequence
    Sixteen,      // the terminal's own 16 colours, whatever its theme makes them
    Standard256,  // TERM names a 256-colour terminal: the 256 standard colours
    TrueColour,   // COLORTERM says "truecolor" or "24bit": any 24-bit colour
};

// The number of colours terminfo gives a terminal that has no entry there.
inline constexpr int NoTerminfoEntry = -2;

// TERM names a terminal that takes escape sequences: set, and not "dumb".
bool TermTakesEscapes(const char* term);
// For the values of TERM and COLORTERM (null where unset) and the colours
// terminfo gives that TERM (its "colors", -1 where it names none, or
// NoTerminfoEntry): a terminal terminfo does not know is judged by its name
// ("256color" in it).
TerminalColours ColoursFor(const char* term, const char* colourTerm,
                           int terminfoColours = NoTerminfoEntry);

// The picture the user asks for with DUSKHORIZON_PICTURE, whatever the
// terminal tells, for one whose TERM, COLORTERM or answers mislead: half
// blocks in the colours found, in the VGA's 16 text colours, in the 256
// standard colours, in 24-bit colour, a sixel image, a kitty graphics image.
enum class PictureAsked {
    TerminalsOwn,
    HalfBlocks,
    Sixteen,
    Standard256,
    TrueColour,
    Sixel,
    Kitty
};
// The words DUSKHORIZON_PICTURE takes, as said to a user who gave another.
inline constexpr char PictureWords[] = "halfblocks, 16, 256, 24bit, sixel or kitty";
// For the value (null where unset: the terminal's own); none where it is
// none of PictureWords.
std::optional<PictureAsked> PictureAskedFor(const char* value);
