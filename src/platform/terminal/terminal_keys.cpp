#include "terminal_keys.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/shared/text_encoding.h"

namespace {

constexpr char Esc = '\x1b';

// What a parse step returns when the key's bytes have not all come yet.
constexpr size_t NeedMore = 0;

// A sequence that runs on past its kind's bound without ending is garbage
// (or a flood of parameters): it is swallowed rather than held on to. The
// bounds of the answers' kinds leave room for the longest any terminal
// sends: attribute lists of twenty and more numbers (Windows Terminal's
// run to 45 bytes), settings said back in full, capabilities with their
// values, graphics answers with their messages. Keys are short.
constexpr size_t LongestCsi = 256;      // keys, and the status, attributes, cell size
constexpr size_t LongestString = 1024;  // DCS and APC: settings, capabilities, graphics
constexpr size_t LongestSs3 = 32;       // keys alone

struct NumberedKey {
    int number;
    const char* name;
};

// CSI number ~ (vt220 style; 1/4 and 7/8 are the two traditions for Home and End).
constexpr NumberedKey TildeKeys[] = {
    {1, "home"}, {2, "ins"}, {3, "del"}, {4, "end"},  {5, "pgup"}, {6, "pgdn"}, {7, "home"},
    {8, "end"},  {11, "f1"}, {12, "f2"}, {13, "f3"},  {14, "f4"},  {15, "f5"},  {17, "f6"},
    {18, "f7"},  {19, "f8"}, {20, "f9"}, {21, "f10"}, {23, "f11"}, {24, "f12"},
};

// CSI code u: kitty's sequence for a key that no older one has, which it
// sends even where the keyboard protocol was never asked for. With a
// modifier (Ctrl+Pause is CSI 57362 ; 5 u) the code is no key here.
struct CodedKey {
    std::string_view code;
    const char* name;
};
constexpr CodedKey KittyKeys[] = {{"57362", "pause"}};

struct LetterKey {
    char final;
    const char* name;
};

// The final letter of CSI or SS3 sequences. Shift+Tab (CSI Z) is Tab, as the
// desktop window gives it.
constexpr LetterKey LetterKeys[] = {
    {'A', "up"}, {'B', "down"}, {'C', "right"}, {'D', "left"}, {'H', "home"}, {'F', "end"},
    {'P', "f1"}, {'Q', "f2"},   {'R', "f3"},    {'S', "f4"},   {'Z', "tab"},
};

// The numeric keypad in application mode (SS3 letter): the characters the
// desktop window types for those keys, in pairs of "final, character".
constexpr std::string_view KeypadCharacters = "j*k+m-n.o/p0q1r2s3t4u5v6w7x8y9X=";

void PushNamed(std::vector<BiosKey>& keys, std::string_view name) {
    keys.push_back(*KeyForName(name));
}

bool IsParameterByte(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediateByte(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool IsFinalByte(char c) {
    return c >= 0x40 && c <= 0x7E;
}

std::optional<BiosKey> KeyForLetter(char final) {
    for (const LetterKey& letter : LetterKeys) {
        if (letter.final == final) {
            return KeyForName(letter.name);
        }
    }
    return std::nullopt;
}

std::optional<BiosKey> TildeKey(std::string_view parameters) {
    // The key number comes first; what follows a ';' is the modifiers, which
    // the desktop window ignores for these keys too.
    int number = 0;
    for (char c : parameters) {
        if (c == ';') {
            break;
        }
        number = number * 10 + (c - '0');
        if (number > 1000) {
            return std::nullopt;
        }
    }
    for (const NumberedKey& key : TildeKeys) {
        if (key.number == number) {
            return KeyForName(key.name);
        }
    }
    return std::nullopt;
}

// No parameters, or "1 ; modifiers": a key's, as xterm sends Shift+F3
// ("CSI 1 ; 2 R"). Others with the same final byte are reports.
bool IsModifiedKey(std::string_view parameters) {
    return parameters.empty() || (parameters.size() > 2 && parameters.substr(0, 2) == "1;" &&
                                  parameters.find(';', 2) == std::string_view::npos);
}

std::optional<BiosKey> CsiKey(std::string_view parameters, char final) {
    // Private parameters ('<', '=', '>', '?') and intermediates belong to
    // reports (mouse, focus, answers to queries), never to keys.
    for (char c : parameters) {
        if (!(c >= '0' && c <= '9') && c != ';') {
            return std::nullopt;
        }
    }
    if (final == '~') {
        return TildeKey(parameters);
    }
    if (final == 'u') {
        for (const CodedKey& key : KittyKeys) {
            if (key.code == parameters) {
                return KeyForName(key.name);
            }
        }
        return std::nullopt;
    }
    if (final == 'R' && !IsModifiedKey(parameters)) {
        return std::nullopt;  // a cursor-position report: "CSI row ; column R"
    }
    return KeyForLetter(final);
}

std::optional<BiosKey> Ss3Key(char final) {
    if (final == 'M') {
        return KeyForName("enter");  // the keypad's Enter
    }
    for (size_t i = 0; i + 1 < KeypadCharacters.size(); i += 2) {
        if (KeypadCharacters[i] == final) {
            return KeyForCharacter(KeypadCharacters[i + 1]);
        }
    }
    return KeyForLetter(final);
}

// Where the bytes that may sit between an introducer and the final byte end,
// from `at`.
size_t SkipParameters(std::string_view bytes, size_t at, bool intermediatesToo) {
    while (at < bytes.size() &&
           (IsParameterByte(bytes[at]) || (intermediatesToo && IsIntermediateByte(bytes[at])))) {
        ++at;
    }
    return at;
}

// A sequence whose final byte is at `finalAt` (perhaps not come yet): how many
// bytes it takes, NeedMore, or, when another byte breaks it off, the bytes
// before that one (swallowed; the breaking byte starts the next key).
// `complete` tells whether it is a whole sequence to look up. One longer than
// `longest` is dropped whole: when its end has not come yet, the parser
// goes on dropping it as it comes (`dropping`).
size_t SequenceLength(std::string_view bytes, size_t finalAt, size_t longest,
                      TerminalKeyParser& parser, decltype(TerminalKeyParser::dropping) dropping,
                      bool& complete) {
    complete = false;
    if (finalAt == bytes.size()) {
        if (bytes.size() < longest) {
            return NeedMore;
        }
        parser.dropping = dropping;
        return bytes.size();
    }
    if (!IsFinalByte(bytes[finalAt])) {
        return finalAt;
    }
    complete = finalAt < longest;
    return finalAt + 1;
}

// A CSI sequence that answers a question: the status report, the primary
// device attributes, the cell size in pixels, the window's size in cells.
std::optional<TerminalAnswer> CsiAnswer(std::string_view parameters, char final) {
    if (final == 'n' && parameters == "0") {
        return TerminalAnswer{TerminalAnswer::Status, {}};
    }
    if (final == 'c' && parameters.starts_with('?')) {
        return TerminalAnswer{TerminalAnswer::Attributes, std::string(parameters.substr(1))};
    }
    if (final == 't' && parameters.starts_with("6;")) {
        return TerminalAnswer{TerminalAnswer::CellSize, std::string(parameters.substr(2))};
    }
    if (final == 't' && parameters.starts_with("8;")) {
        return TerminalAnswer{TerminalAnswer::WindowCells, std::string(parameters.substr(2))};
    }
    return std::nullopt;
}

// ESC [ [ letter: the Linux console's F1 to F5.
size_t ParseLinuxFunctionKey(std::string_view bytes, std::vector<BiosKey>& keys) {
    if (bytes.size() < 4) {
        return NeedMore;
    }
    char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') {
        std::string name = "f";
        name += static_cast<char>('1' + (letter - 'A'));
        PushNamed(keys, name);
    }
    return 4;
}

// Bytes from ESC [.
size_t ParseCsi(TerminalKeyParser& parser, std::string_view bytes, std::vector<BiosKey>& keys) {
    if (bytes.size() < 3) {
        return NeedMore;
    }
    if (bytes[2] == '[') {
        return ParseLinuxFunctionKey(bytes, keys);
    }
    size_t finalAt = SkipParameters(bytes, 2, true);
    bool complete;
    size_t length = SequenceLength(bytes, finalAt, LongestCsi, parser,
                                   TerminalKeyParser::DroppingCsi, complete);
    if (complete) {
        std::string_view parameters = bytes.substr(2, finalAt - 2);
        if (std::optional<TerminalAnswer> answer = CsiAnswer(parameters, bytes[finalAt])) {
            parser.answers.push_back(std::move(*answer));
        } else if (std::optional<BiosKey> key = CsiKey(parameters, bytes[finalAt])) {
            keys.push_back(*key);
        }
    }
    return length;
}

// The string from ESC P or ESC _ whose body is `body`, as an answer.
std::optional<TerminalAnswer> StringAnswer(char introducer, std::string_view body) {
    if (introducer == '_') {
        if (body.starts_with('G')) {
            return TerminalAnswer{TerminalAnswer::Graphics, std::string(body.substr(1))};
        }
        return std::nullopt;
    }
    // DECRQSS says 1 for a setting it knows, but xterm long said 0: the
    // setting itself tells.
    if (body.size() >= 3 && (body[0] == '0' || body[0] == '1') && body.substr(1, 2) == "$r") {
        return TerminalAnswer{TerminalAnswer::Setting, std::string(body.substr(3))};
    }
    if (body.starts_with("1+r")) {
        return TerminalAnswer{TerminalAnswer::Capability, std::string(body.substr(3))};
    }
    return std::nullopt;
}

// Bytes from ESC P (a device control string) or ESC _ (an application
// program command), up to the string terminator ESC \ or a BEL. Any other
// byte after an ESC ends the string there without an answer, and starts the
// next key. An answer is taken from a whole string of LongestString bytes
// at most.
size_t ParseString(TerminalKeyParser& parser, std::string_view bytes) {
    for (size_t at = 2; at < bytes.size(); ++at) {
        char byte = bytes[at];
        if (byte != '\a' && byte != Esc) {
            continue;
        }
        if (byte == Esc && at + 1 == bytes.size()) {
            break;  // perhaps the start of the terminator
        }
        bool terminated = byte == '\a' || bytes[at + 1] == '\\';
        size_t end = byte == Esc && terminated ? at + 2 : at + 1;
        if (terminated && end <= LongestString) {
            if (std::optional<TerminalAnswer> answer =
                    StringAnswer(bytes[1], bytes.substr(2, at - 2))) {
                parser.answers.push_back(std::move(*answer));
            }
        }
        return end;
    }
    if (bytes.size() < LongestString) {
        return NeedMore;
    }
    parser.dropping = bytes.back() == Esc ? TerminalKeyParser::DroppingStringEscape
                                          : TerminalKeyParser::DroppingString;
    return bytes.size();
}

// Bytes from ESC O. Some terminals put a modifier digit before the letter
// (ESC O 2 P); it is ignored like the CSI modifiers.
size_t ParseSs3(TerminalKeyParser& parser, std::string_view bytes, std::vector<BiosKey>& keys) {
    size_t finalAt = SkipParameters(bytes, 2, false);
    bool complete;
    size_t length = SequenceLength(bytes, finalAt, LongestSs3, parser,
                                   TerminalKeyParser::DroppingSs3, complete);
    if (complete) {
        if (std::optional<BiosKey> key = Ss3Key(bytes[finalAt])) {
            keys.push_back(*key);
        }
    }
    return length;
}

// Bytes from ESC: a sequence, or the Esc key when anything else follows (so
// Alt+key, sent as ESC key, gives Esc and then the key).
size_t ParseEscape(TerminalKeyParser& parser, std::string_view bytes, std::vector<BiosKey>& keys) {
    if (bytes.size() < 2) {
        return NeedMore;
    }
    if (bytes[1] == '[') {
        return ParseCsi(parser, bytes, keys);
    }
    if (bytes[1] == 'O') {
        return ParseSs3(parser, bytes, keys);
    }
    if (bytes[1] == 'P' || bytes[1] == '_') {
        return ParseString(parser, bytes);
    }
    PushNamed(keys, "esc");
    return 1;
}

// One UTF-8 character: a keystroke of its code page 437 code, if it has one.
// A byte that cannot start a character is dropped; a character broken off by
// a byte that cannot continue it is dropped up to that byte.
size_t ParseUtf8(std::string_view bytes, std::vector<BiosKey>& keys) {
    Utf8Character decoded = DecodeUtf8(bytes);
    if (decoded.kind == Utf8Character::Incomplete) {
        return NeedMore;
    }
    if (decoded.kind == Utf8Character::Complete) {
        if (std::optional<uint8_t> code = UnicodeToCp437(decoded.character)) {
            keys.push_back({*code, 0});
        }
    }
    return decoded.length;
}

// A single byte below 0x80 other than ESC, '\r' and '\n'.
std::optional<BiosKey> KeyForByte(uint8_t byte) {
    if (byte == '\t') {
        return KeyForName("tab");
    }
    if (byte == 0x08 || byte == 0x7F) {
        return KeyForName("backspace");
    }
    if (byte >= 1 && byte <= 26) {
        // Ctrl+letter: the control code with the letter's key.
        BiosKey letter = *KeyForCharacter(static_cast<char>('a' + byte - 1));
        return BiosKey{byte, letter.scanCode};
    }
    return KeyForCharacter(static_cast<char>(byte));
}

// The key at the start of `bytes`: how many bytes it takes, or NeedMore.
size_t ParseKey(TerminalKeyParser& parser, std::string_view bytes, std::vector<BiosKey>& keys) {
    auto byte = static_cast<uint8_t>(bytes[0]);
    bool afterCarriageReturn = std::exchange(parser.afterCarriageReturn, false);
    if (byte == Esc) {
        return ParseEscape(parser, bytes, keys);
    }
    if (byte >= 0x80) {
        return ParseUtf8(bytes, keys);
    }
    if (byte == '\r') {
        parser.afterCarriageReturn = true;
        PushNamed(keys, "enter");
    } else if (byte == '\n') {
        if (!afterCarriageReturn) {
            PushNamed(keys, "enter");
        }
    } else if (std::optional<BiosKey> key = KeyForByte(byte)) {
        keys.push_back(*key);
    }
    return 1;
}

// The rest of an over-long sequence, up to and with its final byte: how many
// of `bytes` belong to it.
size_t DropRestOfSequence(TerminalKeyParser& parser, std::string_view bytes) {
    if (parser.dropping == TerminalKeyParser::DroppingStringEscape) {
        if (bytes.empty()) {
            return 0;
        }
        parser.dropping = TerminalKeyParser::NotDropping;
        return bytes[0] == '\\' ? 1 : 0;
    }
    if (parser.dropping == TerminalKeyParser::DroppingString) {
        size_t end = bytes.find_first_of("\a\x1b");
        if (end == std::string_view::npos) {
            return bytes.size();
        }
        if (bytes[end] == Esc && end + 1 == bytes.size()) {
            parser.dropping = TerminalKeyParser::DroppingStringEscape;
            return bytes.size();
        }
        parser.dropping = TerminalKeyParser::NotDropping;
        return bytes[end] == Esc && bytes[end + 1] == '\\' ? end + 2 : end + 1;
    }
    size_t end = SkipParameters(bytes, 0, parser.dropping == TerminalKeyParser::DroppingCsi);
    if (end == bytes.size()) {
        return end;
    }
    parser.dropping = TerminalKeyParser::NotDropping;
    return IsFinalByte(bytes[end]) ? end + 1 : end;
}

}  // namespace

void ParseTerminalKeys(TerminalKeyParser& parser, std::string_view bytes,
                       std::vector<BiosKey>& keys) {
    if (parser.dropping != TerminalKeyParser::NotDropping) {
        bytes.remove_prefix(DropRestOfSequence(parser, bytes));
    }
    parser.pending.append(bytes);
    std::string_view rest = parser.pending;
    while (!rest.empty()) {
        size_t used = ParseKey(parser, rest, keys);
        if (used == NeedMore) {
            break;
        }
        rest.remove_prefix(used);
    }
    parser.pending.erase(0, parser.pending.size() - rest.size());
}

void FlushTerminalKeys(TerminalKeyParser& parser, std::vector<BiosKey>& keys) {
    std::string_view pending = parser.pending;
    parser.afterCarriageReturn = false;
    if (pending.empty() || pending[0] != Esc) {
        parser.pending.clear();  // a character cut short
        return;
    }
    if (pending.size() <= 2) {
        // A lone ESC is the Esc key; ESC and one more, an Alt key alone
        // (Alt+[, Alt+Shift+O, Alt+Shift+P, Alt+_), which is Esc and that key.
        PushNamed(keys, "esc");
        std::string alone(pending.substr(1));
        parser.pending.clear();
        if (!alone.empty()) {
            ParseKey(parser, alone, keys);
        }
        return;
    }
    // A sequence cut short is never keys, and neither is the rest of it
    // when that comes after all (an answer split by a slow link).
    char introducer = pending[1];
    parser.dropping = introducer == '['       ? TerminalKeyParser::DroppingCsi
                      : introducer == 'O'     ? TerminalKeyParser::DroppingSs3
                      : pending.back() == Esc ? TerminalKeyParser::DroppingStringEscape
                                              : TerminalKeyParser::DroppingString;
    parser.pending.clear();
}

bool HasPendingKey(const TerminalKeyParser& parser) {
    return !parser.pending.empty();
}

bool MayBeAnswer(const TerminalKeyParser& parser) {
    std::string_view pending = parser.pending;
    return pending.size() >= 2 && pending[0] == Esc &&
           (pending[1] == '[' || pending[1] == 'P' || pending[1] == '_');
}
