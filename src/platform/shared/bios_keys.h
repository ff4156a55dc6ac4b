// BIOS keystrokes: the character and the PC/AT scan code that INT 16h
// function 00h returns for a key. Extended keys have the character 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct BiosKey {
    uint8_t character;
    uint8_t scanCode;
    bool operator==(const BiosKey&) const = default;
};

// The Pause key, no keystroke: the keyboard interrupt holds the machine on
// it until the next key (PushKeystroke). The first PC keyboards had it as
// Ctrl+NumLock, so it is told by NumLock's scan code, which no keystroke has.
inline constexpr BiosKey PauseKey{0, 0x45};
bool IsPauseKey(BiosKey key);
// Keys the 101-key keyboard added (F11 and F12, plain or with Shift, Ctrl or
// Alt): INT 16h function 00h, the one the program calls, takes them out of
// the queue and never returns them, so to the program they are no keys.
bool OnlyEnhancedReadsReturn(BiosKey key);
// A key the program can read: neither of those.
bool ReachesTheProgram(BiosKey key);
// A printable ASCII character (with Shift where it needs it) on a US layout.
std::optional<BiosKey> KeyForCharacter(char character);
// A named key: enter, esc, space, tab, backspace, left, right, up, down,
// home, end, pgup, pgdn, ins, del, f1 to f12, pause.
std::optional<BiosKey> KeyForName(std::string_view name);
// The keystrokes of typed text (UTF-8), as a desktop or a browser gives it: a
// printable ASCII character with its key's scan code, any other character
// that code page 437 has as its code with scan code 0; others give nothing.
std::vector<BiosKey> BiosKeysForText(std::string_view utf8);
