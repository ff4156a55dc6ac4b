/*
 * Sorts SDL key presses into breaks, full-screen toggles, lone modifiers and BIOS keystrokes.
 * BiosKeyForKeyDown leaves out the first two, then tries the table of named keys, then Ctrl with a
 * letter. DismissesTheKeptScreen builds on that result, reading an empty one as a key that
 * dismisses.
 */
#include "sdl_keys.h"

namespace {

struct ExtendedKey {
    SDL_Keycode key;
    const char* name;
};

// F11 is absent because IsFullScreenToggle claims it under any modifiers.
constexpr ExtendedKey NamedKeys[] = {
    {SDLK_RETURN, "enter"},  {SDLK_KP_ENTER, "enter"},
    {SDLK_ESCAPE, "esc"},    {SDLK_BACKSPACE, "backspace"},
    {SDLK_TAB, "tab"},       {SDLK_LEFT, "left"},
    {SDLK_RIGHT, "right"},   {SDLK_UP, "up"},
    {SDLK_DOWN, "down"},     {SDLK_HOME, "home"},
    {SDLK_END, "end"},       {SDLK_PAGEUP, "pgup"},
    {SDLK_PAGEDOWN, "pgdn"}, {SDLK_INSERT, "ins"},
    {SDLK_DELETE, "del"},    {SDLK_F1, "f1"},
    {SDLK_F2, "f2"},         {SDLK_F3, "f3"},
    {SDLK_F4, "f4"},         {SDLK_F5, "f5"},
    {SDLK_F6, "f6"},         {SDLK_F7, "f7"},
    {SDLK_F8, "f8"},         {SDLK_F9, "f9"},
    {SDLK_F10, "f10"},       {SDLK_F12, "f12"},
    {SDLK_PAUSE, "pause"},
};

bool Ctrl(uint16_t modifiers) {
    return (modifiers & KMOD_CTRL) != 0;
}
bool Alt(uint16_t modifiers) {
    return (modifiers & KMOD_ALT) != 0;
}

}  // namespace

std::optional<BiosKey> BiosKeyForKeyDown(SDL_Keycode key, uint16_t modifiers) {
    // Checked before the table, or Alt+Enter would also come out as Enter and Ctrl+Pause as Pause.
    if (IsBreakKey(key, modifiers) || IsFullScreenToggle(key, modifiers)) {
        return std::nullopt;
    }
    for (const ExtendedKey& named : NamedKeys) {
        if (named.key == key) {
            return KeyForName(named.name);
        }
    }
    if (Ctrl(modifiers) && !Alt(modifiers) && key >= SDLK_a && key <= SDLK_z) {
        std::optional<BiosKey> letter = KeyForCharacter(static_cast<char>(key));
        // The control character is the letter's place in the alphabet, with the plain letter's
        // scan code: Ctrl+D gives 100 - 97 + 1 = 4.
        return BiosKey{static_cast<uint8_t>(key - SDLK_a + 1), letter->scanCode};
    }
    return std::nullopt;
}

bool IsBreakKey(SDL_Keycode key, uint16_t modifiers) {
    return Ctrl(modifiers) && (key == SDLK_PAUSE || key == SDLK_c || key == SDLK_CANCEL);
}

bool IsFullScreenToggle(SDL_Keycode key, uint16_t modifiers) {
    return key == SDLK_F11 || (Alt(modifiers) && (key == SDLK_RETURN || key == SDLK_KP_ENTER));
}

bool DismissesTheKeptScreen(SDL_Keycode key, uint16_t modifiers) {
    // Without this early return a lone Shift would dismiss the screen, since it has no BIOS key
    // and the test below takes that as a yes.
    if (IsModifierKey(key)) {
        return false;
    }
    std::optional<BiosKey> bios = BiosKeyForKeyDown(key, modifiers);
    // No keystroke here still dismisses: a plain letter, whose character arrives as text input, or
    // Ctrl+C.
    return !bios || ReachesTheProgram(*bios);
}

bool IsModifierKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}
