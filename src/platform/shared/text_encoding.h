// Code page 437 (the PC's text font, as Unicode) and UTF-8, the form its
// glyphs take on every host: the console, typed keys, the artwork's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

char32_t Cp437ToUnicode(uint8_t code);
// The code whose glyph is `c` (a space for U+0020; the first match where two
// codes share a glyph).
std::optional<uint8_t> UnicodeToCp437(char32_t c);

void AppendUtf8(std::string& out, char32_t c);

// The first character of `bytes` (not empty). Strict: overlong forms,
// surrogates and code points past U+10FFFF are invalid.
struct Utf8Character {
    enum Kind {
        Complete,    // `character`, taking `length` bytes
        Invalid,     // drop `length` bytes: a byte that cannot start a
                     // character, or one broken off by a byte that cannot
                     // continue it (not counted)
        Incomplete,  // `length` bytes so far of a character that goes on
    } kind;
    char32_t character;
    size_t length;
};
Utf8Character DecodeUtf8(std::string_view bytes);
