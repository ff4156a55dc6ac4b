// Self-check: every rule the artwork must obey, verified on what was written.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "artwork.h"

namespace art {

namespace {

int g_failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "CHECK FAILED: %s\n", what.c_str());
    ++g_failures;
}

void Expect(bool ok, const std::string& what) {
    if (!ok)
        Fail(what);
}

// ---- Palette -------------------------------------------------------------

void CheckPalette(const Palette& p) {
    auto is = [&](int e, int r, int g, int b) { return p[e].r == r && p[e].g == g && p[e].b == b; };
    const int low[10][3] = {{0, 0, 0},   {5, 0, 0},   {11, 0, 0},  {16, 0, 0},  {22, 1, 0},
                            {27, 10, 0}, {33, 18, 0}, {38, 26, 0}, {47, 44, 0}, {63, 63, 63}};
    for (int e = 0; e < 10; ++e)
        Expect(is(e, low[e][0], low[e][1], low[e][2]), "palette entry " + std::to_string(e));
    for (int e = 10; e <= 48; ++e) {
        int r = e == 10 ? 7 : e, g = e < 22 ? 0 : (3 * e - 64) / 2;
        int b = e == 46 ? 3 : e == 47 ? 6 : e == 48 ? 10 : 0;
        Expect(is(e, r, g, b), "cloud ramp entry " + std::to_string(e));
    }
    Expect(is(49, 63, 63, 63) && is(222, 63, 63, 63) && is(255, 63, 63, 63), "white entries");
    for (int e = 50; e <= 68; ++e)
        Expect(is(e, 0, 0, 0), "black entry " + std::to_string(e));
    Expect(is(69, 7, 7, 7), "outline grey");
    for (int e = 70; e <= 221; ++e) {
        int level = 11 + (e - 70) / 4;
        Expect(is(e, level, level, level), "grey entry " + std::to_string(e));
    }
    bool ascending = true, descending = true;
    for (int e = 223; e <= 254; ++e) {
        Expect(p[e].g == 0 && p[e].b == 0 && p[e].r >= 9 && p[e].r <= 47,
               "pure red entry " + std::to_string(e));
        if (e > 223) {
            ascending = ascending && p[e].r >= p[e - 1].r;
            descending = descending && p[e].r <= p[e - 1].r;
        }
    }
    Expect(!ascending && !descending, "reds must be in no order of brightness");
    for (int rank = 1; rank < kDiscRedCount; ++rank)
        Expect(p[DiscRedEntry(rank)].r > p[DiscRedEntry(rank - 1)].r, "disc reds by brightness");
}

// ---- PNG read-back -------------------------------------------------------

void CheckPngFile(const std::string& path, const Canvas& expected, const Palette& palette) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Fail("cannot reopen " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Fail("cannot decode " + path);
    }
    png_init_io(png, file);
    png_read_info(png, info);
    Expect(png_get_image_width(png, info) == static_cast<png_uint_32>(expected.width) &&
               png_get_image_height(png, info) == static_cast<png_uint_32>(expected.height),
           path + " size");
    Expect(png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE, path + " is indexed");
    Expect(png_get_bit_depth(png, info) == 8, path + " is 8-bit");
    Expect(!png_get_valid(png, info, PNG_INFO_tRNS), path + " has no tRNS");
    png_colorp plte = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &plte, &entries);
    Expect(entries == 256, path + " PLTE has 256 entries");
    for (int i = 0; i < entries && i < 256; ++i) {
        const png_byte got[3] = {plte[i].red, plte[i].green, plte[i].blue};
        const int want[3] = {palette[i].r, palette[i].g, palette[i].b};
        for (int c = 0; c < 3; ++c) {
            // The stored byte must convert back to exactly one 6-bit level.
            int level = (got[c] * 63 + 127) / 255;
            Expect(LevelTo8Bit(level) == got[c] && level == want[c],
                   path + " PLTE entry " + std::to_string(i));
        }
    }
    std::vector<png_byte> row(static_cast<size_t>(expected.width));
    bool same = true;
    for (int y = 0; y < expected.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < expected.width; ++x)
            same = same && row[x] == expected.At(x, y);
    }
    Expect(same, path + " pixels read back unchanged");
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
}

// ---- Picture and band ----------------------------------------------------

bool PictureColourAllowed(int c) {
    if (c == 0 || (c >= 1 && c <= 8) || c == kOpaqueBlack || c == kOutlineGrey)
        return true;
    if (c >= 70 && c <= 218 && (c - 70) % 4 == 0)
        return true;
    return c >= 223 && c <= 254;
}

struct Extent {
    int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
    void Add(int x, int y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

void CheckTitle(const Canvas& t) {
    std::map<std::string, int> groups;
    Extent disc, letters;
    bool allowed = true, border = true;
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            int c = t.At(x, y);
            allowed = allowed && PictureColourAllowed(c);
            if ((y == 0 || y == t.height - 1 || x == 0 || x == t.width - 1) && c != 0)
                border = false;
            if (c == 0)
                groups["0 transparent"]++;
            else if (c <= 7)
                groups["1..7 emblem edge / rim"]++;
            else if (c == 8)
                groups["8 emblem yellow"]++;
            else if (c == kOpaqueBlack)
                groups["68 opaque black"]++;
            else if (c == kOutlineGrey)
                groups["69 outline"]++;
            else if (c <= 218)
                groups["70..218 greys"]++;
            else
                groups["223..254 reds"]++;
            if (c >= 223 || c == kOpaqueBlack || c == 8)
                disc.Add(x, y);
            if (c >= 69 && c <= 218)
                letters.Add(x, y);
        }
    }
    Expect(allowed, "title uses only allowed colours");
    Expect(border, "title border rows and columns are colour 0");
    Expect(groups["8 emblem yellow"] > 0 && groups["223..254 reds"] > 0,
           "title has disc and emblem");
    std::printf("title.png pixel counts:\n");
    for (const auto& [name, count] : groups)
        std::printf("  %-24s %6d\n", name.c_str(), count);
    std::printf("  disc spans rows %d..%d, columns %d..%d\n", disc.y0, disc.y1, disc.x0, disc.x1);
    std::printf("  letters span rows %d..%d, columns %d..%d\n", letters.y0, letters.y1, letters.x0,
                letters.x1);
}

void CheckBand(const Canvas& b) {
    std::map<int, int> used;
    bool allowed = true, gaps = true, halves = true;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            int c = b.At(x, y);
            used[c]++;
            allowed = allowed && (c == 0 || (c >= kCloudFirst && c <= kCloudWhite));
            bool must_be_black = y < 2 || x == 0 || x == 159 || x == 160 || x == 319;
            if (must_be_black && c != 0)
                gaps = false;
            if (x < 160 && c != b.At(x + 160, y))
                halves = false;
        }
    }
    Expect(allowed, "band uses only 0 and 10..49");
    Expect(gaps, "band rows 0-1 and columns 0,159,160,319 are 0");
    Expect(halves, "band halves identical");
    int ramp = 0, ramp_colours = 0;
    for (int c = kCloudFirst; c <= kCloudLast; ++c) {
        ramp += used[c];
        ramp_colours += used[c] > 0;
    }
    std::printf(
        "cloud_band.png pixel counts:\n  0 black %d, ramp 10..48 %d (%d of 39 colours), "
        "white 49 %d\n",
        used[0], ramp, ramp_colours, used[kCloudWhite]);
}

// ---- Farewell screen -----------------------------------------------------

// Decodes one UTF-8 line into code points.
std::vector<char32_t> DecodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

unsigned char Cp437FromUnicode(char32_t cp) {
    const std::pair<char32_t, unsigned char> table[] = {
        {0x2588, 219}, {0x2584, 220}, {0x258C, 221}, {0x2590, 222}, {0x2580, 223},
        {0x2591, 176}, {0x2592, 177}, {0x2593, 178}, {0x25A0, 254}};
    for (auto [u, g] : table)
        if (u == cp)
            return g;
    return (cp >= 0x20 && cp < 0x7F) ? static_cast<unsigned char>(cp) : 0;
}

// Parses the text file back and compares it with the screen cell by cell.
void CheckFarewellFile(const std::string& path, const TextScreen& s) {
    std::ifstream in(path, std::ios::binary);
    std::string line, section;
    std::map<char, int> legend;
    int glyph_row = 0, colour_row = 0;
    bool same = true;
    while (std::getline(in, line)) {
        if (line.empty())
            return Fail("farewell.txt has an empty line");
        if (line[0] == '#')
            continue;
        if (line == "legend" || line == "glyphs" || line == "colours") {
            section = line;
            continue;
        }
        if (section == "legend") {
            unsigned value = 0;
            if (line.size() != 4 || line[1] != ' ' ||
                std::sscanf(line.c_str() + 2, "%2x", &value) != 1)
                return Fail("bad legend line: " + line);
            legend[line[0]] = static_cast<int>(value);
            continue;
        }
        std::vector<char32_t> cells = DecodeUtf8(line);
        if (cells.size() != 82 || cells.front() != '|' || cells.back() != '|')
            return Fail("farewell line is not |80 cells|: " + line);
        for (int c = 0; c < kTextColumns; ++c) {
            char32_t cp = cells[static_cast<size_t>(c) + 1];
            if (section == "glyphs" && glyph_row < kTextRows) {
                same = same && Cp437FromUnicode(cp) == s.glyph[glyph_row][c];
            } else if (section == "colours" && colour_row < kTextRows) {
                auto it = legend.find(static_cast<char>(cp));
                same = same && it != legend.end() && it->second == s.attribute[colour_row][c];
            } else {
                return Fail("unexpected line in farewell.txt: " + line);
            }
        }
        (section == "glyphs" ? glyph_row : colour_row)++;
    }
    Expect(glyph_row == kTextRows && colour_row == kTextRows, "farewell.txt has 16+16 rows");
    Expect(same, "farewell.txt parses back to the screen");
}

bool IsBlockGlyph(unsigned char g) {
    return g == 219 || g == 220 || g == 221 || g == 222 || g == 223 || g == 176 || g == 177 ||
           g == 178;
}

void CheckFarewell(const TextScreen& s) {
    Extent dusk, horizon;
    for (int r = 0; r < kTextRows; ++r) {
        for (int c = 0; c < kTextColumns; ++c) {
            unsigned char g = s.glyph[r][c], a = s.attribute[r][c];
            Expect((a & 0x80) == 0, "no blinking attribute");
            bool in_words = r <= 12 && r != 6 && (r < 6 ? c >= 16 && c <= 64 : c >= 9 && c <= 70);
            bool signature = r == 12 && c >= 72 && c <= 76;
            bool credit = r == 15 && c <= 44;
            if (in_words) {
                bool blank = g == ' ' && (a == 0x0F || a == 0x44 || a == 0x4C);
                Expect(blank || IsBlockGlyph(g), "block letters use block glyphs only");
                if (IsBlockGlyph(g)) {
                    bool ok =
                        (g >= 176 && g <= 178) ? a == 0x4C : (a == 0x04 || a == 0x0C || a == 0x4C);
                    Expect(ok, "block letter attributes");
                    (r < 6 ? dusk : horizon).Add(c, r);
                }
            } else if (signature) {
                Expect(g >= 'a' && g <= 'z' && a == 0x08, "signature in dark grey");
            } else if (credit) {
                bool ok = c == 0    ? g == 254 && a == 0x08
                          : c == 1  ? g == ' '
                          : c <= 33 ? g >= 0x20 && g < 0x7F && a == 0x07
                          : c == 34 ? g == ' '
                          : c == 35 ? g == '[' && a == 0x08
                          : c == 44 ? g == ']' && a == 0x08
                                    : g > ' ' && g < 0x7F && a == 0x07;
                Expect(ok, "credit line cell " + std::to_string(c));
            } else {
                Expect(g == ' ' && a == 0x0F,
                       "blank cell " + std::to_string(r) + "," + std::to_string(c));
            }
        }
    }
    Expect(dusk.x0 == 16 && dusk.x1 == 64 && dusk.y0 == 0 && dusk.y1 == 5,
           "DUSK fills columns 16..64");
    Expect(horizon.x0 == 9 && horizon.x1 == 70 && horizon.y0 == 7 && horizon.y1 == 12,
           "HORIZON fills columns 9..70");
}

}  // namespace

bool CheckArtwork(const std::string& folder, const Palette& palette, const Canvas& title,
                  const Canvas& band, const TextScreen& farewell) {
    g_failures = 0;
    CheckPalette(palette);
    CheckPngFile(folder + "/title.png", title, palette);
    CheckPngFile(folder + "/cloud_band.png", band, palette);
    CheckTitle(title);
    CheckBand(band);
    CheckFarewell(farewell);
    CheckFarewellFile(folder + "/farewell.txt", farewell);
    if (g_failures == 0)
        std::printf("all checks passed\n");
    return g_failures == 0;
}

}  // namespace art
