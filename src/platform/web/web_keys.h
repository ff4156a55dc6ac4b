// A browser's key presses as what the web machine does with them. Plain
// code, no browser in it: the machine hands in what a KeyboardEvent says.
#pragma once

#include <string_view>

#include "platform/shared/bios_keys.h"

// A key press as a KeyboardEvent tells it.
struct BrowserKey {
    std::string_view key;   // what it gives: "a", "A", "é", "Enter", "ArrowLeft", "Cancel"
    std::string_view code;  // the key itself: "KeyA", "Pause"
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

struct KeyOutcome {
    enum Kind {
        Nothing,
        Keystroke,         // `keystroke` into the BIOS queue
        Break,             // Ctrl-Break
        FullScreenToggle,  // full screen and back, never a keystroke
    } kind = Nothing;
    BiosKey keystroke{0, 0};
    // The browser does not act on the key as well: scroll, move the focus,
    // find in the page. Function keys and the browser's own shortcuts (Ctrl
    // with a letter, anything with Meta) are left to it.
    bool keptFromBrowser = false;
};

// Alt+Enter and F11 toggle full screen (the page's, not the browser's);
// Ctrl+Break and Ctrl+C act as Ctrl-Break; Enter, Esc, Backspace, Tab, the
// extended keys, Pause (PauseKey), Ctrl with a letter and the characters of
// code page 437 are keystrokes; other keys (Shift alone, say) are nothing.
KeyOutcome OutcomeOfKeyDown(const BrowserKey& key);
