// Windows key presses (a window's WM_KEYDOWN and WM_CHAR, a console's key
// events) as BIOS keystrokes.
#pragma once

#include <optional>
#include <vector>

#include "platform/shared/bios_keys.h"

// The modifiers held with a key.
struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
};

// What a key press gives that no printable character carries: Enter, Esc,
// Backspace, Tab, the extended keys, Ctrl with a letter. Printable
// characters come from BiosKeysForCharacter and give nothing here.
std::optional<BiosKey> BiosKeyForVirtualKey(unsigned virtualKey, KeyModifiers modifiers);
// A printable character the key press typed (UTF-16, as Windows gives it);
// control characters give nothing (their keys do, by BiosKeyForVirtualKey).
std::vector<BiosKey> BiosKeysForCharacter(wchar_t character);

// Ctrl+Break, Ctrl+C: the keys that act as Ctrl-Break.
bool IsBreakKey(unsigned virtualKey, KeyModifiers modifiers);
// Alt+Enter or F11: full screen and back, never a keystroke (the program's
// BIOS call never returned F11 anyway).
bool IsFullScreenToggle(unsigned virtualKey, KeyModifiers modifiers);
// A key that ends the text screen kept in the window: any key the program
// could have read, so not Pause, F12, a full-screen toggle or a modifier
// alone.
bool DismissesTheKeptScreen(unsigned virtualKey, KeyModifiers modifiers);
// Shift, Ctrl, Alt, the Windows keys and the locks: pressed alone, no key
// the BIOS would report (so no "any key" either, nor the Alt of Alt+Enter).
bool IsModifierKey(unsigned virtualKey);
