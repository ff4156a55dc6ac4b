// The farewell text screen: the title words in block letters shading from
// red to light red, a signature and a credit line.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "artwork.h"
#include "platform/shared/text_encoding.h"

namespace art {

namespace {

// CP437 glyphs the screen uses.
constexpr unsigned char kBlank = ' ';
constexpr unsigned char kFull = 219, kLowerHalf = 220, kLeftHalf = 221, kRightHalf = 222,
                        kUpperHalf = 223, kLightShade = 176, kMediumShade = 177, kDarkShade = 178,
                        kBullet = 254;

// Attributes (background << 4 | foreground).
constexpr unsigned char kRed = 0x04, kLightRed = 0x0C, kLightOnRed = 0x4C, kWhite = 0x0F,
                        kDarkGrey = 0x08, kGrey = 0x07;

// Block letters, six rows high. Table notation:
//   '#' full block, 'v' lower half, 'a' upper half, '[' left half,
//   ']' right half, ' ' blank.
// Drawn in the title's hand, and as light: stems one cell wide, bars half a
// row high (on a terminal's cells, twice as tall as wide, the two are about
// as thick), diagonals stepping two cells a row or one cell a half row.
// Stems are whole cells so that the shades carry the colour down them
// evenly.
struct BlockLetter {
    char letter;
    std::array<const char*, 6> rows;
};

const std::vector<BlockLetter>& BlockLetters() {
    static const std::vector<BlockLetter> letters = {
        {'D', {"#aaaaaa#v", "#       #", "#       #", "#       #", "#       #", "#vvvvvv#a"}},
        {'U', {"#       #", "#       #", "#       #", "#       #", "#       #", "a#vvvvv#a"}},
        {'S', {"v#aaaaaaa", "#        ", "a#vvvvvvv", "       a#", "        #", "vvvvvvv#a"}},
        {'K', {"#     v#a", "#   v#a  ", "# v#a    ", "##a#v    ", "#   a#v  ", "#     a#v"}},
        {'H', {"#       #", "#       #", "#vvvvvvv#", "#       #", "#       #", "#       #"}},
        {'O', {"v#aaaaa#v", "#       #", "#       #", "#       #", "#       #", "a#vvvvv#a"}},
        {'R', {"#aaaaaa#v", "#       #", "#vvvvvv#a", "#   a#v  ", "#     #v ", "#      #v"}},
        {'I', {"#", "#", "#", "#", "#", "#"}},
        {'Z', {"aaaaaaaa#", "      v#a", "    v#a  ", "  v#a    ", "v#a      ", "#vvvvvvvv"}},
        {'N', {"##v     #", "# #v    #", "#  #v   #", "#   #v  #", "#    #v #", "#     #v#"}},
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

// Glyph and attribute of one letter cell, given its row within the word.
// Solid cells pass from red at the top through the shades (light red on red,
// ever more light red) to light red at the bottom; half blocks cannot carry
// a shade, so they simply switch from red to light red half way down.
void LetterCell(char code, int row, unsigned char& glyph, unsigned char& attribute) {
    static constexpr unsigned char kSolidGlyph[6] = {kFull,      kLightShade, kMediumShade,
                                                     kDarkShade, kFull,       kFull};
    static constexpr unsigned char kSolidAttribute[6] = {kRed,        kLightOnRed, kLightOnRed,
                                                         kLightOnRed, kLightRed,   kLightRed};
    unsigned char half_attribute = (row < 3) ? kRed : kLightRed;
    switch (code) {
        case '#':
            glyph = kSolidGlyph[row];
            attribute = kSolidAttribute[row];
            return;
        case 'v':
            glyph = kLowerHalf;
            attribute = half_attribute;
            return;
        case 'a':
            glyph = kUpperHalf;
            attribute = half_attribute;
            return;
        case '[':
            glyph = kLeftHalf;
            attribute = half_attribute;
            return;
        case ']':
            glyph = kRightHalf;
            attribute = half_attribute;
            return;
        default:
            glyph = kBlank;
            attribute = kWhite;
            return;
    }
}

// Writes a word in block letters with its top-left cell at (row, column).
// Returns the column just past its last letter.
int PutBlockWord(TextScreen& screen, const char* word, int gap, int row, int column) {
    for (const char* c = word; *c; ++c) {
        const BlockLetter& letter = FindLetter(*c);
        int width = static_cast<int>(std::strlen(letter.rows[0]));
        for (int r = 0; r < 6; ++r)
            for (int i = 0; i < width; ++i)
                LetterCell(letter.rows[r][i], r, screen.glyph[row + r][column + i],
                           screen.attribute[row + r][column + i]);
        column += width + gap;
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

    PutBlockWord(screen, "DUSK", 2, 0, 19);    // columns 19..60
    PutBlockWord(screen, "HORIZON", 2, 7, 6);  // columns 6..72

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
