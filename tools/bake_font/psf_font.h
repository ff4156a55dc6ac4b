// Linux console fonts (PSF1 and PSF2, as in /usr/share/consolefonts) and the
// text font the build bakes from them: each glyph of code page 437 found by
// its Unicode character, so the fonts' own glyph order does not matter.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/text_screen/text_font.h"

namespace console_font {

struct PsfFont {
    int width = 0;
    int height = 0;
    // Each glyph's rows, (width + 7) / 8 bytes a row, the leftmost pixel in
    // bit 7, under every single character its Unicode table names for it.
    std::map<char32_t, std::vector<uint8_t>> glyphs;
};

struct ReadFont {
    PsfFont font;
    std::string refusal;  // empty when read; otherwise `font` is of no use
};
// `file`: the whole font, uncompressed.
ReadFont ParsePsf(std::span<const uint8_t> file);
// A font file, gzip-compressed or not.
ReadFont ReadPsfFile(const std::string& path);

using Glyph = std::array<uint8_t, TextFontRows>;

struct BakedFont {
    std::array<Glyph, 256> glyphs{};
    std::string refusal;  // empty when every glyph was found
};
// Code page 437 from 8 x 16 `fonts`: each glyph from the first font that
// has its character, else from the first that has its stand-in. The NUL,
// the space and the no-break space at FFh are blank.
BakedFont BakeCodePage437(const std::vector<PsfFont>& fonts);

}  // namespace console_font
