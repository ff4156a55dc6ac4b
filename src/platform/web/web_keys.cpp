/*
 * Turns one browser key press into a keystroke, a break, a full-screen toggle or nothing, and
 * keeps no state between calls. The first test that matches decides, so their order matters:
 * Alt+Enter and Ctrl+C are picked out before the named keys and the control letters, which would
 * otherwise take them as Enter and character 3.
 */
#include "web_keys.h"

#include <optional>
#include <vector>

namespace {

struct NamedKey {
    std::string_view browserName;
    // KeyForName's result is used unchecked, so each name here must be one it knows.
    const char* biosName;
    bool browserKeepsIt;  // its default is the browser's own (reload, full screen, tools)
};

// F11 has no entry because it is taken for full screen before this table is searched.
constexpr NamedKey NamedKeys[] = {
    {"Enter", "enter", false}, {"Escape", "esc", false},     {"Backspace", "backspace", false},
    {"Tab", "tab", false},     {"ArrowLeft", "left", false}, {"ArrowRight", "right", false},
    {"ArrowUp", "up", false},  {"ArrowDown", "down", false}, {"Home", "home", false},
    {"End", "end", false},     {"PageUp", "pgup", false},    {"PageDown", "pgdn", false},
    {"Insert", "ins", false},  {"Delete", "del", false},     {"F1", "f1", true},
    {"F2", "f2", true},        {"F3", "f3", true},           {"F4", "f4", true},
    {"F5", "f5", true},        {"F6", "f6", true},           {"F7", "f7", true},
    {"F8", "f8", true},        {"F9", "f9", true},           {"F10", "f10", true},
    {"F12", "f12", true},      {"Pause", "pause", false},
};

KeyOutcome Keystroke(BiosKey key, bool keptFromBrowser) {
    return {KeyOutcome::Keystroke, key, keptFromBrowser};
}

bool IsLetter(std::string_view key) {
    return key.size() == 1 &&
           ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'));
}

char Lower(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

}  // namespace

KeyOutcome OutcomeOfKeyDown(const BrowserKey& key) {
    if (key.meta) {
        return {};
    }
    if ((key.alt && key.key == "Enter") || key.key == "F11") {
        return {KeyOutcome::FullScreenToggle, {0, 0}, true};
    }
    // Ctrl+Break gives "Cancel" where the browser knows it, "Pause" elsewhere.
    bool breakKey = key.code == "Pause" || key.key == "Cancel" || key.key == "Pause";
    if (key.ctrl && !key.alt && (breakKey || (IsLetter(key.key) && Lower(key.key[0]) == 'c'))) {
        return {KeyOutcome::Break, {0, 0}, true};
    }
    // Ctrl and Alt are not looked at here: Ctrl+ArrowLeft gives the same keystroke as ArrowLeft
    // alone.
    for (const NamedKey& named : NamedKeys) {
        if (key.key == named.browserName) {
            return Keystroke(*KeyForName(named.biosName), !named.browserKeepsIt);
        }
    }
    // Ctrl with Alt is AltGr on many layouts: the character it gives.
    if (key.ctrl && !key.alt) {
        if (!IsLetter(key.key)) {
            return {};
        }
        char letter = Lower(key.key[0]);
        // Letters a to z become characters 1 to 26 with the plain letter's scan code: 'd' gives
        // 100 - 97 + 1 = 4.
        BiosKey control{static_cast<uint8_t>(letter - 'a' + 1), KeyForCharacter(letter)->scanCode};
        return Keystroke(control, false);
    }
    // A key name missing from the table, such as "Shift", is several characters long, so asking
    // for exactly one key drops it.
    std::vector<BiosKey> typed = BiosKeysForText(key.key);
    if (typed.size() == 1) {
        return Keystroke(typed[0], true);
    }
    return {};
}
