// The colours the terminal the program was started from can show, from its
// TERM, terminfo's entry for it (ncurses' libtinfo) and COLORTERM.
#pragma once

#include "platform/terminal/terminal_colours.h"

// terminfo's "colors" of `term`, from the terminfo database here: -1 where
// its entry names none, NoTerminfoEntry where it has no entry.
int TerminfoColours(const char* term);
// For this process's environment.
TerminalColours TerminalColoursHere();
