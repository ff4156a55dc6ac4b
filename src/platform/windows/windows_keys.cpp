/*
 * Turns key presses into BIOS keystrokes by two routes that must not overlap, as one press can
 * bring both a virtual key and a character. Enter is found by its virtual key and its character
 * 0x0D is dropped; a plain letter gives nothing by virtual key and comes as a character. Break
 * keys and full-screen toggles are sorted out before either gives a keystroke by virtual key.
 */
#include "windows_keys.h"

#include <windows.h>

#include <string>

#include "platform/shared/text_encoding.h"

namespace {

struct ExtendedKey {
    unsigned virtualKey;
    const char* name;
};

// F11 is absent because it is a full-screen toggle, turned away before the table is searched.
constexpr ExtendedKey NamedKeys[] = {
    {VK_RETURN, "enter"}, {VK_ESCAPE, "esc"},  {VK_BACK, "backspace"}, {VK_TAB, "tab"},
    {VK_LEFT, "left"},    {VK_RIGHT, "right"}, {VK_UP, "up"},          {VK_DOWN, "down"},
    {VK_HOME, "home"},    {VK_END, "end"},     {VK_PRIOR, "pgup"},     {VK_NEXT, "pgdn"},
    {VK_INSERT, "ins"},   {VK_DELETE, "del"},  {VK_F1, "f1"},          {VK_F2, "f2"},
    {VK_F3, "f3"},        {VK_F4, "f4"},       {VK_F5, "f5"},          {VK_F6, "f6"},
    {VK_F7, "f7"},        {VK_F8, "f8"},       {VK_F9, "f9"},          {VK_F10, "f10"},
    {VK_F12, "f12"},      {VK_PAUSE, "pause"},
};

}  // namespace

std::optional<BiosKey> BiosKeyForVirtualKey(unsigned virtualKey, KeyModifiers modifiers) {
    if (IsBreakKey(virtualKey, modifiers) || IsFullScreenToggle(virtualKey, modifiers)) {
        return std::nullopt;
    }
    for (const ExtendedKey& named : NamedKeys) {
        if (named.virtualKey == virtualKey) {
            // The modifiers are not passed on: Ctrl+Left gives the same keystroke as Left.
            return KeyForName(named.name);
        }
    }
    // The virtual keys of the letters are their capitals.
    if (modifiers.ctrl && !modifiers.alt && virtualKey >= 'A' && virtualKey <= 'Z') {
        // Ctrl+A gives character 1 and Ctrl+Z 26, each with the scan code of its plain letter. Alt
        // is excluded above because AltGr arrives as Ctrl+Alt and types characters.
        std::optional<BiosKey> letter = KeyForCharacter(static_cast<char>(virtualKey - 'A' + 'a'));
        return BiosKey{static_cast<uint8_t>(virtualKey - 'A' + 1), letter->scanCode};
    }
    return std::nullopt;
}

std::vector<BiosKey> BiosKeysForCharacter(wchar_t character) {
    if (character < 0x20 || character == 0x7F) {
        return {};
    }
    std::string utf8;
    AppendUtf8(utf8, static_cast<char32_t>(character));
    return BiosKeysForText(utf8);
}

bool IsBreakKey(unsigned virtualKey, KeyModifiers modifiers) {
    // Windows reports Ctrl+Break as VK_CANCEL.
    return virtualKey == VK_CANCEL ||
           (modifiers.ctrl && (virtualKey == 'C' || virtualKey == VK_PAUSE));
}

bool IsFullScreenToggle(unsigned virtualKey, KeyModifiers modifiers) {
    return virtualKey == VK_F11 || (modifiers.alt && virtualKey == VK_RETURN);
}

bool DismissesTheKeptScreen(unsigned virtualKey, KeyModifiers modifiers) {
    if (IsModifierKey(virtualKey) || IsFullScreenToggle(virtualKey, modifiers)) {
        return false;
    }
    std::optional<BiosKey> bios = BiosKeyForVirtualKey(virtualKey, modifiers);
    // No keystroke here still counts as a key: printable keys give none by virtual key, and
    // neither do the break keys.
    return !bios || ReachesTheProgram(*bios);
}

bool IsModifierKey(unsigned virtualKey) {
    switch (virtualKey) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        // The menu key counts as a modifier too, so it does not dismiss the kept screen.
        case VK_APPS:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}
