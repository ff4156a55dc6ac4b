/*
 * Reads PSF console fonts into maps from character to glyph bytes, then picks from them the 256
 * glyphs of code page 437. A file is unpacked whole through zlib, recognised by its magic bytes
 * and handed to the PSF1 or PSF2 parser, which checks the header's sizes before it touches glyphs
 * or table. Failures travel back as a refusal text rather than an exception, so callers test that
 * text before using the font. Baking takes the parsed fonts in the caller's order, which decides
 * whose glyph wins.
 */
#include "psf_font.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/shared/text_encoding.h"

namespace console_font {

namespace {

// The formats as the kernel's documentation gives them (psf.txt).
constexpr uint8_t Psf1Magic[2] = {0x36, 0x04};
constexpr uint8_t Psf1Has512Glyphs = 0x01;
constexpr uint8_t Psf1HasTable = 0x02;
constexpr uint8_t Psf1HasSequences = 0x04;
// This and FFFFh are no characters in Unicode, so neither marker can be mistaken for a table
// entry.
constexpr uint16_t Psf1StartsSequences = 0xFFFE;
constexpr uint16_t Psf1EndsGlyph = 0xFFFF;

constexpr uint8_t Psf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr int Psf2HeaderBytes = 32;
constexpr uint32_t Psf2HasTable = 0x01;
// FEh and FFh occur nowhere in valid UTF-8, so one byte is enough to tell a marker from a
// character.
constexpr uint8_t Psf2StartsSequences = 0xFE;
constexpr uint8_t Psf2EndsGlyph = 0xFF;

// Larger than any console font: a file that claims more is broken, and
// must not take the machine's memory to find that out.
constexpr uint32_t LargestSide = 64;
constexpr uint32_t MostGlyphs = 65536;
// 4194304 bytes, counted after decompression.
constexpr size_t LargestFile = 4 << 20;

// Linux's fonts name their triangles only for ▶ and ◀; code page 437's
// pointers ► and ◄ at 10h and 11h are those triangles on a VGA.
constexpr std::pair<char32_t, char32_t> StandIns[] = {{U'\u25BA', U'\u25B6'},
                                                      {U'\u25C4', U'\u25C0'}};

ReadFont Refused(std::string why) {
    return {PsfFont{}, std::move(why)};
}

// The caller makes sure that four bytes exist from `at` on. Bytes 20 00 00 00 give 32.
uint32_t LittleEndian32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// Returns a copy, because the font outlives the buffer its file was read into.
std::vector<uint8_t> GlyphAt(std::span<const uint8_t> glyphs, size_t index, size_t glyphBytes) {
    std::span<const uint8_t> glyph = glyphs.subspan(index * glyphBytes, glyphBytes);
    return {glyph.begin(), glyph.end()};
}

// The first glyph to claim a character keeps it, as the kernel does.
void Claim(PsfFont& font, char32_t character, std::vector<uint8_t> glyph) {
    font.glyphs.emplace(character, std::move(glyph));
}

ReadFont ParsePsf1(std::span<const uint8_t> file) {
    if (file.size() < 4) {
        return Refused("the PSF1 header is cut short");
    }
    uint8_t mode = file[2];
    // PSF1 glyphs are 8 pixels wide, one byte a row, so the height is also the glyph's size in
    // bytes.
    PsfFont font{8, file[3], {}};
    size_t count = (mode & Psf1Has512Glyphs) ? 512 : 256;
    size_t glyphBytes = static_cast<size_t>(font.height);
    if (font.height == 0 || font.height > static_cast<int>(LargestSide)) {
        return Refused("a PSF1 glyph of " + std::to_string(font.height) + " rows");
    }
    // With 256 glyphs of 16 rows, the file needs at least 4 + 256 * 16 = 4100 bytes.
    if (file.size() < 4 + count * glyphBytes) {
        return Refused("the glyphs are cut short");
    }
    if (!(mode & (Psf1HasTable | Psf1HasSequences))) {
        return Refused("the font has no Unicode table");
    }
    std::span<const uint8_t> glyphs = file.subspan(4, count * glyphBytes);
    size_t at = 4 + count * glyphBytes;
    for (size_t glyph = 0; glyph < count; ++glyph) {
        // Starts afresh for each glyph: its single characters come first, and from the first
        // sequence marker to the glyph's end marker nothing is claimed.
        bool inSequences = false;
        for (;;) {
            // Also catches a last glyph without its end marker, before the two bytes are read.
            if (at + 2 > file.size()) {
                return Refused("the Unicode table is cut short at glyph " + std::to_string(glyph));
            }
            auto value = static_cast<uint16_t>(file[at] | file[at + 1] << 8);
            at += 2;
            if (value == Psf1EndsGlyph) {
                break;
            }
            if (value == Psf1StartsSequences) {
                inSequences = true;  // what follows draws several characters at once
            } else if (!inSequences) {
                Claim(font, value, GlyphAt(glyphs, glyph, glyphBytes));
            }
        }
    }
    return {std::move(font), {}};
}

ReadFont ParsePsf2(std::span<const uint8_t> file) {
    if (file.size() < Psf2HeaderBytes) {
        return Refused("the PSF2 header is cut short");
    }
    // The fields follow one another as 32-bit little-endian numbers; the four bytes at offset 4
    // are not looked at.
    uint32_t headerBytes = LittleEndian32(file, 8);
    uint32_t flags = LittleEndian32(file, 12);
    uint32_t count = LittleEndian32(file, 16);
    uint32_t glyphBytes = LittleEndian32(file, 20);
    uint32_t height = LittleEndian32(file, 24);
    uint32_t width = LittleEndian32(file, 28);
    // Has to come before the size check below: with both sides at most 64, a glyph is at most 64 *
    // 8 = 512 bytes and the product cannot overflow.
    if (width == 0 || height == 0 || width > LargestSide || height > LargestSide) {
        return Refused("a PSF2 glyph of " + std::to_string(width) + " x " + std::to_string(height));
    }
    // Rows are padded to whole bytes: 9 pixels take (9 + 7) / 8 = 2 bytes, so 9 x 16 needs 32.
    if (glyphBytes != height * ((width + 7) / 8)) {
        return Refused("a glyph of " + std::to_string(glyphBytes) + " bytes for " +
                       std::to_string(width) + " x " + std::to_string(height));
    }
    // The order matters: headerBytes is compared with the file's size before it is subtracted, or
    // the unsigned difference would wrap round. The product is taken in 64 bits. A header longer
    // than 32 bytes is accepted, and the glyphs start after it.
    if (count == 0 || count > MostGlyphs || headerBytes < Psf2HeaderBytes ||
        headerBytes > file.size() || file.size() - headerBytes < uint64_t{count} * glyphBytes) {
        return Refused("the glyphs are cut short");
    }
    if (!(flags & Psf2HasTable)) {
        return Refused("the font has no Unicode table");
    }
    PsfFont font{static_cast<int>(width), static_cast<int>(height), {}};
    std::span<const uint8_t> glyphs = file.subspan(headerBytes, size_t{count} * glyphBytes);
    size_t at = headerBytes + size_t{count} * glyphBytes;
    // The same bytes as `file`, so `at` is a valid position in both.
    auto text = std::string_view(reinterpret_cast<const char*>(file.data()), file.size());
    for (size_t glyph = 0; glyph < count; ++glyph) {
        bool inSequences = false;
        for (;;) {
            if (at >= file.size()) {
                return Refused("the Unicode table is cut short at glyph " + std::to_string(glyph));
            }
            if (file[at] == Psf2EndsGlyph) {
                ++at;
                break;
            }
            if (file[at] == Psf2StartsSequences) {
                inSequences = true;
                ++at;
                continue;
            }
            // Characters inside sequences are decoded too, though not claimed: their length is
            // needed to step over them, and broken UTF-8 there refuses the font as well.
            Utf8Character decoded = DecodeUtf8(text.substr(at));
            if (decoded.kind != Utf8Character::Complete) {
                return Refused("broken UTF-8 in the Unicode table at glyph " +
                               std::to_string(glyph));
            }
            if (!inSequences) {
                Claim(font, decoded.character, GlyphAt(glyphs, glyph, glyphBytes));
            }
            at += decoded.length;
        }
    }
    return {std::move(font), {}};
}

std::string CodePoint(char32_t character) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

// The pointer leads into the font's own map, so it holds only while `fonts` is left unchanged.
// Null when no font has the character.
const std::vector<uint8_t>* FindGlyph(const std::vector<PsfFont>& fonts, char32_t character) {
    for (const PsfFont& font : fonts) {
        auto found = font.glyphs.find(character);
        if (found != font.glyphs.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

const std::vector<uint8_t>* FindGlyphOrStandIn(const std::vector<PsfFont>& fonts,
                                               char32_t character) {
    if (const std::vector<uint8_t>* glyph = FindGlyph(fonts, character)) {
        return glyph;
    }
    for (const auto& [wanted, standIn] : StandIns) {
        if (wanted == character) {
            return FindGlyph(fonts, standIn);
        }
    }
    return nullptr;
}

bool IsBlank(int code) {
    return code == 0x00 || code == 0x20 || code == 0xFF;
}

}  // namespace

// The size tests come first, so that a file too short for a magic number is refused without
// reading past its end.
ReadFont ParsePsf(std::span<const uint8_t> file) {
    if (file.size() >= 2 && file[0] == Psf1Magic[0] && file[1] == Psf1Magic[1]) {
        return ParsePsf1(file);
    }
    if (file.size() >= 4 && std::equal(std::begin(Psf2Magic), std::end(Psf2Magic), file.begin())) {
        return ParsePsf2(file);
    }
    return Refused("not a PSF1 or PSF2 font");
}

ReadFont ReadPsfFile(const std::string& path) {
    // zlib reads a file that is not gzip-compressed as it stands.
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) {
        return Refused("cannot open the file");
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    int read;
    // Stops once the limit is passed, so a small gzip file that unpacks to a huge one is not read
    // to its end. Exactly LargestFile bytes still go through; one more is enough to refuse.
    while ((read = gzread(in, chunk, sizeof chunk)) > 0 && bytes.size() <= LargestFile) {
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    int error = Z_OK;
    // Must come before gzclose, which frees the state the error is kept in. A gzip stream that
    // ends too early may show only here, not as a negative count from gzread.
    gzerror(in, &error);
    gzclose(in);
    if (read < 0 || (error != Z_OK && error != Z_STREAM_END)) {
        return Refused("cannot read the file (broken gzip)");
    }
    if (bytes.size() > LargestFile) {
        return Refused("larger than any console font");
    }
    return ParsePsf(bytes);
}

BakedFont BakeCodePage437(const std::vector<PsfFont>& fonts) {
    BakedFont baked;
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Guarantees that each glyph is TextFontRows bytes long, one a row, which the copy into
        // the fixed array below relies on.
        if (fonts[i].width != 8 || fonts[i].height != TextFontRows) {
            baked.refusal = "font " + std::to_string(i + 1) + " is " +
                            std::to_string(fonts[i].width) + " x " +
                            std::to_string(fonts[i].height) + ", not the VGA's 8 x " +
                            std::to_string(TextFontRows);
            return baked;
        }
    }
    for (int code = 0; code < 256; ++code) {
        if (IsBlank(code)) {
            // Stays all zero, as BakedFont starts out, so no font has to supply these characters.
            continue;
        }
        char32_t character = Cp437ToUnicode(static_cast<uint8_t>(code));
        const std::vector<uint8_t>* glyph = FindGlyphOrStandIn(fonts, character);
        if (!glyph) {
            char where[16];
            std::snprintf(where, sizeof where, "%02Xh", code);
            baked.refusal = "no font has " + CodePoint(character) + ", code page 437's " + where;
            return baked;
        }
        std::copy(glyph->begin(), glyph->end(), baked.glyphs[static_cast<size_t>(code)].begin());
    }
    return baked;
}

}  // namespace console_font
