/*
 * Chooses the colour depth for a terminal from TERM, COLORTERM and terminfo's count.
 * TerminalColoursHere reads the environment and has TerminfoColours look up the count, then
 * ColoursFor decides from these values alone. Both refuse a TERM that takes no escapes first, so a
 * null one goes no further.
 */
#include "terminal_colours.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string_view>

bool TermTakesEscapes(const char* term) {
    std::string_view type = term ? term : "";
    return !type.empty() && type != "dumb";
}

TerminalColours ColoursFor(const char* term, const char* colourTerm, int terminfoColours) {
    if (!TermTakesEscapes(term)) {
        return TerminalColours::NoEscapes;
    }
    std::string_view type = term;
    std::string_view depth = colourTerm ? colourTerm : "";
    // Goes before terminfo's count, whatever that is; only these two exact spellings are taken.
    if (depth == "truecolor" || depth == "24bit") {
        return TerminalColours::TrueColour;
    }
    if (terminfoColours == NoTerminfoEntry) {
        return type.find("256color") != std::string_view::npos ? TerminalColours::Standard256
                                                               : TerminalColours::Sixteen;
    }
    // "xterm-direct" and its like give 2^24: colours as "38;2".
    if (terminfoColours >= 1 << 24) {
        return TerminalColours::TrueColour;
    }
    // A count of 88 gives Sixteen, and so does -1, an entry that names no count.
    return terminfoColours >= 256 ? TerminalColours::Standard256 : TerminalColours::Sixteen;
}

int TerminfoColours(const char* term) {
    if (!TermTakesEscapes(term)) {
        return NoTerminfoEntry;
    }
    // The entry is read into a terminal of its own, never the process's
    // current one, and let go at once.
    TERMINAL* previous = cur_term;
    int error = 0;
    // With somewhere to put the error, setupterm returns on failure instead of ending the process.
    if (setupterm(term, -1, &error) != OK) {
        set_curterm(previous);
        return NoTerminfoEntry;
    }
    int colours = tigetnum(const_cast<char*>("colors"));
    // set_curterm returns the terminal it replaces, here the one just set up, so the previous one
    // is current again before that is freed.
    del_curterm(set_curterm(previous));
    return colours < 0 ? -1 : colours;
}

TerminalColours TerminalColoursHere() {
    const char* term = std::getenv("TERM");
    return ColoursFor(term, std::getenv("COLORTERM"), TerminfoColours(term));
}
