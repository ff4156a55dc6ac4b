// Picks the machine the program runs on, at start-up.
#pragma once

#include <memory>

#include "platform/core/machine.h"

// What the command line asked of the display.
struct DisplayChoice {
    enum class Display {
        Best,      // a window where a display is reached, else the terminal
        Window,    // the window only
        Terminal,  // the terminal only, even on a desktop
    };
    Display display = Display::Best;
    bool fullScreen = false;  // the window starts in full screen
};

// The first of the candidates the choice allows, in order, that can run
// here: a desktop window when a display can be reached; else the terminal
// itself when it can draw the picture; else a machine whose display cannot
// take mode 13h, told what stood in the way of the others (of the one
// chosen, where one was). The terminal the program was started from is
// always the console.
std::unique_ptr<Machine> ChooseMachine(const DisplayChoice& choice);

// How this host's chooser picks, and what a user may set to choose
// otherwise: a paragraph of --help, each line ended by a newline.
extern const char HowTheDisplayIsChosen[];
