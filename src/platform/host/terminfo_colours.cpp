#include "terminfo_colours.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

int TerminfoColours(const char* term) {
    if (!TermTakesEscapes(term)) {
        return NoTerminfoEntry;
    }
    // The entry is read into a terminal of its own, never the process's
    // current one, and let go at once.
    TERMINAL* previous = cur_term;
    int error = 0;
    if (setupterm(term, -1, &error) != OK) {
        set_curterm(previous);
        return NoTerminfoEntry;
    }
    int colours = tigetnum(const_cast<char*>("colors"));
    del_curterm(set_curterm(previous));
    return colours < 0 ? -1 : colours;
}

TerminalColours TerminalColoursHere() {
    const char* term = std::getenv("TERM");
    return ColoursFor(term, std::getenv("COLORTERM"), TerminfoColours(term));
}
