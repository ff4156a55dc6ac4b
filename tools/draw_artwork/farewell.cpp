// The farewell text screen: the title words in block letters shading from
// red to light red, a signature and a credit line.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "artwork.h"
#include "platform/shared/text_encoding.h"

namespace art {

namespace {

// CP437 glyphs the screen uses.
constexpr unsigned char kBlank = ' ';
constexpr unsigned char kFull = 219, kLowerHalf = 220, kLeftHalf = 221, kRightHalf = 222,
                        kUpperHalf = 223, kMediumShade = 177, kDarkShade = 178, kBullet = 254;

// Attributes (background << 4 | foreground).
constexpr unsigned char kRed = 0x04, kLightRed = 0x0C, kLightOnRed = 0x4C, kWhite = 0x0F,
                        kDarkGrey = 0x08, kGrey = 0x07;

// Block letters, six rows high, drawn in the glyphs they show: full blocks
// and the four half blocks, which round the corners and smooth the
// diagonals by half a cell or half a row. On a terminal's cells, about
// twice as tall as wide, a stem three cells wide and a bar one row high
// are both bold: the letters are filled, heavy as the title's. Diagonals
// step one cell a half row, so that they run smooth rather than in stairs.
struct BlockLetter {
    char letter;
    std::array<const char*, 6> rows;  // UTF-8, each row as wide as the others
};

const std::vector<BlockLetter>& BlockLetters() {
    static const std::vector<BlockLetter> letters = {
        {'D', {"███████▄  ", "███   ▀██▌", "███    ███", "███    ███", "███   ▄██▌", "███████▀  "}},
        {'U', {"███    ███", "███    ███", "███    ███", "███    ███", "▐██▄  ▄██▌", " ▀██████▀ "}},
        {'S', {" ▄████████", "███       ", "▀███▄▄▄▄▄ ", " ▀███████▄", "       ███", "████████▀ "}},
        {'K', {"███    ▄██", "███  ▄██▀ ", "███▄██▀   ", "███▀██▄   ", "███  ▀██▄ ", "███    ▀██"}},
        {'H', {"███    ███", "███    ███", "███▄▄▄▄███", "███▀▀▀▀███", "███    ███", "███    ███"}},
        {'O', {" ▄██████▄ ", "▐██▀  ▀██▌", "███    ███", "███    ███", "▐██▄  ▄██▌", " ▀██████▀ "}},
        {'R', {"████████▄ ", "███   ▀███", "███▄▄▄▄██▀", "███▀▀██▄  ", "███   ▀██▄", "███    ▀██"}},
        {'I', {"███", "███", "███", "███", "███", "███"}},
        {'Z', {"██████████", "     ▄███▀", "   ▄███▀  ", " ▄███▀    ", "███▀      ", "██████████"}},
        {'N', {"████▄  ███", "█████▄ ███", "███▀██▄███", "███ ▀█████", "███  ▀████", "███   ▀███"}},
    };
    return letters;
}

const BlockLetter& FindLetter(char c) {
    for (const BlockLetter& l : BlockLetters())
        if (l.letter == c)
            return l;
    std::fprintf(stderr, "no block letter '%c'\n", c);
    std::abort();
}

// A letter's row as CP437 glyphs.
std::vector<unsigned char> LetterRow(const BlockLetter& letter, int row) {
    std::vector<unsigned char> glyphs;
    std::string_view text = letter.rows[row];
    while (!text.empty()) {
        Utf8Character next = DecodeUtf8(text);
        std::optional<uint8_t> glyph =
            next.kind == Utf8Character::Complete ? UnicodeToCp437(next.character) : std::nullopt;
        if (!glyph) {
            std::fprintf(stderr, "block letter '%c', row %d: no CP437 glyph\n", letter.letter, row);
            std::abort();
        }
        glyphs.push_back(*glyph);
        text.remove_prefix(next.length);
    }
    return glyphs;
}

// The colour passage down a word, row by row, the same for every stroke
// in the row: red at the top, then light red, then light red shaded on
// red lower down. Half blocks show the black beside them and so cannot
// carry a shade: in the shaded rows they take light red, which the dark
// shade nearly is.
struct RowStyle {
    unsigned char whole_glyph, whole_attribute, half_attribute;
};
constexpr RowStyle kRowStyles[6] = {
    {kFull, kRed, kRed},
    {kFull, kRed, kRed},
    {kFull, kLightRed, kLightRed},
    {kDarkShade, kLightOnRed, kLightRed},
    {kDarkShade, kLightOnRed, kLightRed},
    {kMediumShade, kLightOnRed, kLightRed},
};

// Glyph and attribute of one letter cell, given its row within the word.
void LetterCell(unsigned char shape, int row, unsigned char& glyph, unsigned char& attribute) {
    const RowStyle& style = kRowStyles[row];
    if (shape == kFull) {
        glyph = style.whole_glyph;
        attribute = style.whole_attribute;
    } else if (shape == kLowerHalf || shape == kUpperHalf || shape == kLeftHalf ||
               shape == kRightHalf) {
        glyph = shape;
        attribute = style.half_attribute;
    } else {
        glyph = kBlank;
        attribute = kWhite;
    }
}

// Writes a word in block letters with its top-left cell at (row, column).
// Returns the column just past its last letter.
int PutBlockWord(TextScreen& screen, const char* word, int gap, int row, int column) {
    for (const char* c = word; *c; ++c) {
        const BlockLetter& letter = FindLetter(*c);
        size_t width = LetterRow(letter, 0).size();
        for (int r = 0; r < 6; ++r) {
            std::vector<unsigned char> shapes = LetterRow(letter, r);
            if (shapes.size() != width) {
                std::fprintf(stderr, "block letter '%c': rows of unequal width\n", *c);
                std::abort();
            }
            for (size_t i = 0; i < width; ++i) {
                int at = column + static_cast<int>(i);
                LetterCell(shapes[i], r, screen.glyph[row + r][at], screen.attribute[row + r][at]);
            }
        }
        column += static_cast<int>(width) + gap;
    }
    return column - gap;
}

void PutText(TextScreen& screen, const std::string& text, unsigned char attribute, int row,
             int column) {
    for (size_t i = 0; i < text.size(); ++i) {
        screen.glyph[row][column + static_cast<int>(i)] = static_cast<unsigned char>(text[i]);
        screen.attribute[row][column + static_cast<int>(i)] = attribute;
    }
}

// The credit names the project: the screen is ours, not any one person's.
constexpr const char* kCredit = "art and code: the Dusk Horizon authors";

// Legend letter of each attribute the screen uses.
struct LegendEntry {
    char letter;
    unsigned char attribute;
};
constexpr LegendEntry kLegend[] = {{'r', kRed},   {'R', kLightRed}, {'s', kLightOnRed},
                                   {'.', kWhite}, {'d', kDarkGrey}, {'g', kGrey}};

char LegendLetter(unsigned char attribute) {
    for (const LegendEntry& e : kLegend)
        if (e.attribute == attribute)
            return e.letter;
    std::fprintf(stderr, "attribute %02X has no legend letter\n", attribute);
    std::abort();
}

}  // namespace

TextScreen DrawFarewell() {
    TextScreen screen;
    std::memset(screen.glyph, kBlank, sizeof screen.glyph);
    std::memset(screen.attribute, kWhite, sizeof screen.attribute);

    // A row of black above the words, so they do not crowd the top edge.
    PutBlockWord(screen, "DUSK", 2, 1, 17);    // columns 17..62
    PutBlockWord(screen, "HORIZON", 2, 8, 2);  // columns 2..76

    screen.glyph[15][0] = kBullet;
    screen.attribute[15][0] = kDarkGrey;
    PutText(screen, kCredit, kGrey, 15, 2);
    return screen;
}

std::string FormatFarewell(const TextScreen& screen) {
    std::string out;
    out += "# Dusk Horizon farewell screen, 80x16 text cells (CP437 glyph + attribute).\n";
    out += "# Written by tools/draw_artwork; edit the generator, not this file.\n";
    out += "legend\n";
    for (const LegendEntry& e : kLegend) {
        char line[16];
        std::snprintf(line, sizeof line, "%c %02X\n", e.letter, e.attribute);
        out += line;
    }
    out += "glyphs\n";
    for (int r = 0; r < kTextRows; ++r) {
        out += '|';
        for (int c = 0; c < kTextColumns; ++c)
            AppendUtf8(out, Cp437ToUnicode(screen.glyph[r][c]));
        out += "|\n";
    }
    out += "colours\n";
    for (int r = 0; r < kTextRows; ++r) {
        out += '|';
        for (int c = 0; c < kTextColumns; ++c)
            out += LegendLetter(screen.attribute[r][c]);
        out += "|\n";
    }
    return out;
}

}  // namespace art
