// SDL key events as BIOS keystrokes.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <optional>

#include "platform/shared/bios_keys.h"

// What a key press gives that no text input event carries: Enter, Esc,
// Backspace, Tab, the extended keys, Ctrl with a letter, the Pause key. Printable
// characters come from text input (BiosKeysForText) and give nothing here.
std::optional<BiosKey> BiosKeyForKeyDown(SDL_Keycode key, uint16_t modifiers);

// Ctrl+Break, Ctrl+C: the keys that act as Ctrl-Break.
bool IsBreakKey(SDL_Keycode key, uint16_t modifiers);
// Alt+Enter or F11: full screen and back, never a keystroke (the program's
// BIOS call never returned F11 anyway).
bool IsFullScreenToggle(SDL_Keycode key, uint16_t modifiers);
// A key that ends the text screen kept in the window: any key the program
// could have read, so not Pause, F12 or a modifier alone.
bool DismissesTheKeptScreen(SDL_Keycode key, uint16_t modifiers);
// Shift, Ctrl, Alt, the system keys and the locks: pressed alone, no key the
// BIOS would report (so no "any key" either, nor the Alt of Alt+Enter).
bool IsModifierKey(SDL_Keycode key);
