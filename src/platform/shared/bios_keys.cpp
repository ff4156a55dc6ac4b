/*
 * Turns characters, key names and UTF-8 text into BIOS keystrokes, each a character code paired
 * with a scan code, and sorts keystrokes by who may see them. Two constant tables drive the
 * lookups, searched from the top, and a miss gives an empty optional rather than a made-up key.
 * Text is decoded one character at a time: ASCII goes through the character table, the rest
 * through code page 437. No state is kept between calls.
 */
#include "bios_keys.h"

#include <cstring>

#include "text_encoding.h"

namespace {

// Scan codes of the keys that carry the printable characters, as
// "unshifted, shifted, scan code".
struct CharacterKey {
    char plain;
    char shifted;
    uint8_t scanCode;
};

constexpr CharacterKey CharacterKeys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39},
};

struct NamedKey {
    const char* name;
    BiosKey key;
};

// Keys that type no character carry 0 and are told apart by scan code alone, so left is {0, 0x4B}
// while enter is {13, 0x1C}.
constexpr NamedKey NamedKeys[] = {
    {"enter", {13, 0x1C}},    {"esc", {27, 0x01}}, {"space", {32, 0x39}}, {"tab", {9, 0x0F}},
    {"backspace", {8, 0x0E}}, {"left", {0, 0x4B}}, {"right", {0, 0x4D}},  {"up", {0, 0x48}},
    {"down", {0, 0x50}},      {"home", {0, 0x47}}, {"end", {0, 0x4F}},    {"pgup", {0, 0x49}},
    {"pgdn", {0, 0x51}},      {"ins", {0, 0x52}},  {"del", {0, 0x53}},    {"f1", {0, 0x3B}},
    {"f2", {0, 0x3C}},        {"f3", {0, 0x3D}},   {"f4", {0, 0x3E}},     {"f5", {0, 0x3F}},
    {"f6", {0, 0x40}},        {"f7", {0, 0x41}},   {"f8", {0, 0x42}},     {"f9", {0, 0x43}},
    {"f10", {0, 0x44}},       {"f11", {0, 0x85}},  {"f12", {0, 0x86}},    {"pause", PauseKey},
};

}  // namespace

bool IsPauseKey(BiosKey key) {
    return key.character == PauseKey.character && key.scanCode == PauseKey.scanCode;
}

bool ReachesTheProgram(BiosKey key) {
    return !IsPauseKey(key) && !OnlyEnhancedReadsReturn(key);
}

bool OnlyEnhancedReadsReturn(BiosKey key) {
    constexpr uint8_t F11 = 0x85;
    constexpr uint8_t AltF12 = 0x8C;
    // The character must be 0 as well: {0, 0x85} for F11 matches, {0, 0x44} for F10 falls below
    // the range.
    return key.character == 0 && key.scanCode >= F11 && key.scanCode <= AltF12;
}

std::optional<BiosKey> KeyForCharacter(char character) {
    for (const CharacterKey& key : CharacterKeys) {
        if (key.plain == character || key.shifted == character) {
            // Keeps the character asked for, not the key's plain one: 'a' and 'A' share scan code
            // 0x1E but give 97 and 65.
            return BiosKey{static_cast<uint8_t>(character), key.scanCode};
        }
    }
    return std::nullopt;
}

std::optional<BiosKey> KeyForName(std::string_view name) {
    for (const NamedKey& named : NamedKeys) {
        // The match is exact and case-sensitive: "f1" is found, "F1" is not.
        if (name == named.name) {
            return named.key;
        }
    }
    return std::nullopt;
}

std::vector<BiosKey> BiosKeysForText(std::string_view utf8) {
    std::vector<BiosKey> keys;
    while (!utf8.empty()) {
        Utf8Character decoded = DecodeUtf8(utf8);
        if (decoded.kind == Utf8Character::Incomplete) {
            // A sequence cut off at the end of the text is dropped, and the keys before it are
            // still returned.
            break;
        }
        if (decoded.kind == Utf8Character::Complete) {
            char32_t c = decoded.character;
            if (c < 0x80) {
                // Control characters are not in the table, so a newline or tab in the text adds no
                // key.
                if (std::optional<BiosKey> key = KeyForCharacter(static_cast<char>(c))) {
                    keys.push_back(*key);
                }
            } else if (std::optional<uint8_t> code = UnicodeToCp437(c)) {
                // No key of the table types these, hence scan code 0: é becomes {0x82, 0}.
                // Characters outside the code page are left out.
                keys.push_back({*code, 0});
            }
        }
        // Also steps over bytes that did not decode, so the text after them is still typed.
        utf8.remove_prefix(decoded.length);
    }
    return keys;
}
