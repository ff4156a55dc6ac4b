#pragma once

#include <cstdint>
#include <optional>
#include <string>

char32_t Cp437ToUnicode(uint8_t code);
// The code whose glyph is `c` (a space for U+0020; the first match where two
// codes share a glyph).
std::optional<uint8_t> UnicodeToCp437(char32_t c);
void AppendUtf8(std::string& out, char32_t c);
