// Self-check: every rule the artwork must obey, verified on what was written.
// The rules the animation relies on are the baker's own, from artwork_rules;
// the rest are how this generator draws.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "artwork.h"
#include "artwork_rules.h"
#include "farewell_text.h"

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

void Expect(const std::optional<artwork_rules::RuleBroken>& broken, const std::string& where) {
    if (broken)
        Fail(where + ": " + broken->rule + ": " + broken->detail);
}

std::vector<uint8_t> Levels(const Palette& p) {
    std::vector<uint8_t> levels;
    for (const Rgb6& entry : p)
        levels.insert(levels.end(), {entry.r, entry.g, entry.b});
    return levels;
}

artwork_rules::IndexedPixels Pixels(const Canvas& canvas) {
    return {canvas.width, canvas.height, canvas.pixels};
}

// ---- Palette -------------------------------------------------------------

void CheckPalette(const Palette& p) {
    Expect(artwork_rules::CheckFixedPaletteEntries(Levels(p)), "palette");
    // The rest is how this generator lays out the entries the picture draws with.
    auto is = [&](int e, int r, int g, int b) { return p[e].r == r && p[e].g == g && p[e].b == b; };
    Expect(is(222, 63, 63, 63) && is(255, 63, 63, 63), "white entries");
    for (int e = 50; e <= 68; ++e)
        Expect(is(e, 0, 0, 0), "black entry " + std::to_string(e));
    Expect(is(69, 7, 7, 7), "outline grey");
    for (int e = 70; e < kEmblemLightFirst; ++e) {
        int level = 11 + (e - 70) / 4;
        Expect(is(e, level, level, level), "grey entry " + std::to_string(e));
    }
    for (int k = 1; k < kEmblemLightCount; ++k) {
        const Rgb6 &lower = p[kEmblemLightFirst + k - 1], &upper = p[kEmblemLightFirst + k];
        Expect(upper.r + upper.g + upper.b > lower.r + lower.g + lower.b,
               "emblem's lights by brightness");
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

// `stored`: the palette as the file stores it.
void CheckPngFile(const std::string& path, const Canvas& expected, const Palette& palette,
                  std::vector<artwork_rules::Rgb>& stored) {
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
    for (int i = 0; i < entries; ++i)
        stored.push_back({plte[i].red, plte[i].green, plte[i].blue});
    artwork_rules::PaletteLevels levels = artwork_rules::SixBitPalette(stored);
    Expect(levels.broken, path);
    Expect(levels.broken || levels.levels == Levels(palette), path + " PLTE is the palette");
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

// Stricter than what the picture may use: the greys come in groups of four
// entries of one level, and this generator draws with the first of each.
bool GeneratorDrawsWith(int c) {
    if (c == 0 || (c >= 1 && c <= 8) || c == kOpaqueBlack || c == kOutlineGrey)
        return true;
    if (c >= 70 && c <= 218 && (c - 70) % 4 == 0)
        return true;
    if (c >= kEmblemLightFirst && c < kEmblemLightFirst + kEmblemLightCount)
        return true;
    return c >= 223 && c <= 254;
}

struct Extent {
    int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
    void Add(int x, int y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

// The pixels joined to (x, y), side or corner, through pixels that `belongs`
// takes.
std::vector<bool> PieceAt(const Canvas& c, int x, int y, const std::function<bool(int)>& belongs) {
    std::vector<bool> piece(c.pixels.size(), false);
    std::vector<std::pair<int, int>> open{{x, y}};
    piece[static_cast<size_t>(y * c.width + x)] = true;
    while (!open.empty()) {
        auto [px, py] = open.back();
        open.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int nx = px + dx, ny = py + dy;
                if (nx < 0 || ny < 0 || nx >= c.width || ny >= c.height)
                    continue;
                size_t at = static_cast<size_t>(ny * c.width + nx);
                if (!piece[at] && belongs(c.At(nx, ny))) {
                    piece[at] = true;
                    open.push_back({nx, ny});
                }
            }
        }
    }
    return piece;
}

bool IsLettering(int c) {
    return c >= kOutlineGrey && c <= 218;
}

// How light an emblem colour is, in order: the ramp 1 to 8, then the lit
// bevel's lights above the yellow.
int EmblemLightness(int c) {
    return c >= kEmblemLightFirst ? kEmblemYellow + 1 + (c - kEmblemLightFirst) : c;
}

bool IsEmblem(int c) {
    return (c >= 1 && c <= kEmblemYellow) ||
           (c >= kEmblemLightFirst && c < kEmblemLightFirst + kEmblemLightCount);
}

// Shown at 4:3 the disc is round, so its pixels span kPixelAspect times as
// many columns as rows, and it stands in the middle of the picture.
void CheckDiscShape(const Extent& disc) {
    double across = disc.x1 - disc.x0 + 1, down = disc.y1 - disc.y0 + 1;
    Expect(std::abs(across / down - kPixelAspect) < 0.02, "disc round on the 4:3 display");
    Expect(std::abs((disc.x0 + disc.x1 + 1) - kTitleWidth) <= 2 &&
               std::abs((disc.y0 + disc.y1 + 1) - kTitleHeight) <= 2,
           "disc in the middle of the picture");
}

// The emblem shows whole: one piece of its colours holds every pixel of
// the pulsing yellow, no lettering touches it, and wherever it meets the
// black disc its edge is in the colours below the yellow.
void CheckEmblemWhole(const Canvas& t) {
    int first = -1, yellow = 0;
    for (int i = 0; i < static_cast<int>(t.pixels.size()); ++i) {
        if (t.pixels[static_cast<size_t>(i)] == kEmblemYellow) {
            first = first < 0 ? i : first;
            ++yellow;
        }
    }
    if (first < 0)
        return Fail("emblem drawn");
    std::vector<bool> piece = PieceAt(t, first % t.width, first / t.width, IsEmblem);
    int yellow_in_piece = 0;
    bool clear = true, edged = true;
    for (int y = 1; y < t.height - 1; ++y) {
        for (int x = 1; x < t.width - 1; ++x) {
            if (!piece[static_cast<size_t>(y * t.width + x)])
                continue;
            yellow_in_piece += t.At(x, y) == kEmblemYellow;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int beside = t.At(x + dx, y + dy);
                    clear = clear && !IsLettering(beside);
                    bool side = dx == 0 || dy == 0;
                    edged = edged && !(side && !IsEmblem(beside) && t.At(x, y) == kEmblemYellow);
                }
            }
        }
    }
    // Bevelled as the lettering is, lit from the upper left: the edges
    // facing up and left lighter than those facing down and right.
    long lit_sum = 0, shaded_sum = 0;
    int lit = 0, shaded = 0;
    for (int y = 1; y < t.height - 1; ++y) {
        for (int x = 1; x < t.width - 1; ++x) {
            int c = t.At(x, y);
            if (!piece[static_cast<size_t>(y * t.width + x)] || c == kEmblemYellow)
                continue;
            // Past the outline, a pixel or two from the edge.
            auto ground = [&](int gx, int gy) {
                return gx >= 0 && gy >= 0 && gx < t.width && gy < t.height &&
                       !IsEmblem(t.At(gx, gy));
            };
            bool faces_light = false, faces_away = false;
            for (int k = 2; k <= 3; ++k) {
                faces_light = faces_light || ground(x - k, y) || ground(x, y - k);
                faces_away = faces_away || ground(x + k, y) || ground(x, y + k);
            }
            if (c == 1)
                continue;  // the outline
            if (faces_light && !faces_away)
                lit_sum += EmblemLightness(c), ++lit;
            if (faces_away && !faces_light)
                shaded_sum += EmblemLightness(c), ++shaded;
        }
    }
    Expect(lit > 0 && shaded > 0 && lit_sum * shaded >= (shaded_sum + 2 * shaded) * lit,
           "emblem's edges light towards the light, dark away from it");
    // Lighter than the face it rims, or the lit bevel reads as an outline.
    Expect(lit_sum > lit * kEmblemYellow, "emblem's lit edges lighter than its face");
    Expect(yellow_in_piece == yellow, "emblem in one piece, no blade cut off");
    Expect(clear, "emblem clear of the lettering");
    Expect(edged, "emblem edged in its own colours");
}

void CheckTitle(const Canvas& t) {
    std::map<std::string, int> groups;
    Expect(artwork_rules::CheckPicture(Pixels(t)), "title");
    Extent disc, letters;
    bool drawn = true;
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            int c = t.At(x, y);
            drawn = drawn && GeneratorDrawsWith(c);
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
            else if (c < kEmblemLightFirst + kEmblemLightCount)
                groups["219..221 emblem lights"]++;
            else
                groups["223..254 reds"]++;
            if (c >= 223 || c == kOpaqueBlack || c == 8)
                disc.Add(x, y);
            if (IsLettering(c))
                letters.Add(x, y);
        }
    }
    Expect(drawn, "title uses only the colours this generator draws with");
    Expect(groups["8 emblem yellow"] > 0 && groups["223..254 reds"] > 0,
           "title has disc and emblem");
    CheckDiscShape(disc);
    CheckEmblemWhole(t);
    std::printf("title.png pixel counts:\n");
    for (const auto& [name, count] : groups)
        std::printf("  %-24s %6d\n", name.c_str(), count);
    std::printf("  disc spans rows %d..%d, columns %d..%d\n", disc.y0, disc.y1, disc.x0, disc.x1);
    std::printf("  letters span rows %d..%d, columns %d..%d\n", letters.y0, letters.y1, letters.x0,
                letters.x1);
}

// Whether a cloud pixel borders the black sky, side by side.
bool OnOutline(const Canvas& b, int x, int y) {
    auto sky = [&](int nx, int ny) {
        return nx < 0 || ny < 0 || nx >= b.width || ny >= b.height || b.At(nx, ny) == 0;
    };
    return sky(x - 1, y) || sky(x + 1, y) || sky(x, y - 1) || sky(x, y + 1);
}

// Each half of the band is one cloud, in one piece; and every piece of
// cloud is at least a wisp, not a loose speck, nor a thin streak.
void CheckPieces(const Canvas& b) {
    std::vector<bool> seen(b.pixels.size(), false);
    int pieces[2] = {0, 0};  // in the left half, in the right
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if (seen[static_cast<size_t>(y * b.width + x)] || b.At(x, y) == 0)
                continue;
            std::vector<bool> piece = PieceAt(b, x, y, [](int c) { return c != 0; });
            int size = 0, lowest = y;
            for (size_t i = 0; i < piece.size(); ++i) {
                seen[i] = seen[i] || piece[i];
                size += piece[i];
                lowest = piece[i] ? static_cast<int>(i) / b.width : lowest;
            }
            std::string where = " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            Expect(size >= kSmallestPiece, "no loose speck of cloud, as at" + where);
            Expect(size < kSmallestPiece || lowest - y + 1 >= kShortestPiece,
                   "no thin streak of cloud, as at" + where);
            ++pieces[x >= b.width / 2];
        }
    }
    Expect(pieces[0] == 1 && pieces[1] == 1, "one cloud in each half of the band");
}

// Whether a white pixel is set as a glint of the sun: on the lowest edge,
// on the sky, the palest gold or white either side of it and gold above,
// not a stray pixel.
bool SetAsGlint(const Canvas& b, int x, int y) {
    auto hot = [&](int nx, int ny, int coolest) {
        return nx >= 0 && nx < b.width && ny >= 0 && b.At(nx, ny) >= coolest;
    };
    bool on_the_sky = y + 1 >= b.height || b.At(x, y + 1) == 0;
    return on_the_sky && hot(x - 1, y, kCloudLast) && hot(x + 1, y, kCloudLast) &&
           hot(x, y - 1, kCloudLast - 1);
}

// The band holds one cloud a half, in pieces no smaller than a wisp, with
// white only in glints of the sun on its hottest rim, and, lit by a sun
// below it, its rim over the sky beneath is brighter than its rim under
// the sky above.
void CheckCloudLook(const Canvas& b) {
    if (std::count(b.pixels.begin(), b.pixels.end(), 0) == static_cast<long>(b.pixels.size()))
        return Fail("cloud drawn");
    CheckPieces(b);
    int white = 0, stray_white = 0, under = 0, over = 0;
    long under_levels = 0, over_levels = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            int c = b.At(x, y);
            if (c == 0)
                continue;
            white += c == kCloudWhite;
            stray_white += c == kCloudWhite && !SetAsGlint(b, x, y);
            if (y + 1 < b.height && b.At(x, y + 1) == 0) {
                ++under;
                under_levels += c;
            }
            if (y > 0 && b.At(x, y - 1) == 0) {
                ++over;
                over_levels += c;
            }
        }
    }
    Expect(white > 0, "the sun glinting white through the rim");
    Expect(stray_white == 0, "white only in glints on the hottest rim, on the sky");
    Expect(under > 0 && over > 0 && under_levels * over > over_levels * under,
           "the underside's rim lit brighter than the tops'");
}

// A patch of the ramp's darkest quarter with cloud all round it is a pit
// or a hole in the body.
void CheckNoDarkPits(const Canvas& b) {
    std::vector<bool> seen(b.pixels.size(), false);
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            size_t at = static_cast<size_t>(y * b.width + x);
            if (seen[at] || !InDarkestCloudQuarter(b.At(x, y)))
                continue;
            std::vector<bool> patch = PieceAt(b, x, y, InDarkestCloudQuarter);
            bool reaches_the_dark = false;
            for (size_t i = 0; i < patch.size(); ++i) {
                if (!patch[i])
                    continue;
                seen[i] = true;
                int px = static_cast<int>(i) % b.width, py = static_cast<int>(i) / b.width;
                reaches_the_dark = reaches_the_dark || OnOutline(b, px, py);
            }
            Expect(reaches_the_dark, "no pit of the darkest reds inside the cloud, as at (" +
                                         std::to_string(x) + ", " + std::to_string(y) + ")");
        }
    }
}

void CheckBand(const Canvas& b) {
    Expect(artwork_rules::CheckBand(Pixels(b)), "band");
    CheckCloudLook(b);
    CheckNoDarkPits(b);
    std::map<int, int> used;
    for (uint8_t c : b.pixels)
        used[c]++;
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

// Text memory's form of the screen: glyph, attribute, row by row.
std::vector<uint8_t> Cells(const TextScreen& s) {
    std::vector<uint8_t> cells;
    for (int r = 0; r < kTextRows; ++r)
        for (int c = 0; c < kTextColumns; ++c)
            cells.insert(cells.end(), {s.glyph[r][c], s.attribute[r][c]});
    return cells;
}

// Parses the text file back as the baker does and compares it with the screen.
void CheckFarewellFile(const std::string& path, const TextScreen& s) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail("cannot reopen " + path);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    artwork_rules::FarewellCells parsed = artwork_rules::ParseFarewell(text);
    Expect(parsed.broken, path);
    Expect(parsed.broken || parsed.cells == Cells(s), path + " parses back to the screen");
}

bool IsBlockGlyph(unsigned char g) {
    return g == 219 || g == 220 || g == 221 || g == 222 || g == 223 || g == 176 || g == 177 ||
           g == 178;
}

// A cell the letter fills whole: the full block or one of the shades.
bool IsWholeCell(unsigned char g) {
    return g == 219 || (g >= 176 && g <= 178);
}

// The credit line: a bullet, a blank, then the credit in grey.
constexpr int CreditEnd = 2 + 38;

// Where the two words stand: rows and columns, first and last.
struct WordBox {
    const char* name;
    int row0, row1, column0, column1;
    bool Holds(int r, int c) const {
        return r >= row0 && r <= row1 && c >= column0 && c <= column1;
    }
};
constexpr WordBox kWordBoxes[] = {{"DUSK", 1, 6, 17, 62}, {"HORIZON", 8, 13, 2, 76}};

// How far down its colour passage a letter cell stands: red, then light
// red, then light red shaded on red.
int PassageStep(unsigned char g, unsigned char a) {
    if (g >= 176 && g <= 178)
        return 2;
    return (a & 0x0F) == 0x0C ? 1 : 0;
}

// Filled letters: enough of them to read from across the room, a good share
// in the shades, the half blocks all at work on the curves, and no stroke
// a single cell wide, which on a terminal's narrow cells reads as a thin,
// broken line.
void CheckFilledLetters(const TextScreen& s) {
    int cells = 0, shaded_on_red = 0;
    bool halves[4] = {false, false, false, false};
    bool no_thin_stroke = true;
    for (const WordBox& word : kWordBoxes) {
        for (int r = word.row0; r <= word.row1; ++r) {
            for (int c = word.column0; c <= word.column1; ++c) {
                unsigned char g = s.glyph[r][c];
                if (!IsBlockGlyph(g))
                    continue;
                ++cells;
                shaded_on_red += s.attribute[r][c] == 0x4C;
                if (g >= 220 && g <= 223)
                    halves[g - 220] = true;
                auto filled = [&](int cc) {
                    return cc >= word.column0 && cc <= word.column1 && IsBlockGlyph(s.glyph[r][cc]);
                };
                if (IsWholeCell(g) && !filled(c - 1) && !filled(c + 1))
                    no_thin_stroke = false;
            }
        }
    }
    std::printf("farewell: %d letter cells, %d of them in 4Ch\n", cells, shaded_on_red);
    Expect(cells >= 400, "at least 400 letter cells");
    Expect(shaded_on_red >= 100, "at least 100 letter cells shaded light red on red");
    Expect(halves[0] && halves[1] && halves[2] && halves[3], "the four half blocks on the curves");
    Expect(no_thin_stroke, "no stroke a single cell wide");
}

// Red at the top, then light red, then light red shaded on red: in each
// row every whole cell shares one step, whatever stroke it belongs to, and
// so does every half block, which cannot carry a shade and so ends in
// light red; neither ever turns back towards red further down.
void CheckColourPassage(const TextScreen& s, const WordBox& word) {
    bool one_step_a_row = true, downwards = true;
    int whole_before = 0, half_before = 0;
    int whole_in_row = 0, half_in_row = 0;
    for (int r = word.row0; r <= word.row1; ++r) {
        int whole_here = -1, half_here = -1;
        for (int c = word.column0; c <= word.column1; ++c) {
            unsigned char g = s.glyph[r][c];
            if (!IsBlockGlyph(g))
                continue;
            int& here = IsWholeCell(g) ? whole_here : half_here;
            int step = PassageStep(g, s.attribute[r][c]);
            one_step_a_row = one_step_a_row && (here < 0 || here == step);
            here = step;
        }
        whole_in_row = whole_here < 0 ? whole_in_row : whole_here;
        half_in_row = half_here < 0 ? half_in_row : half_here;
        downwards = downwards && whole_in_row >= whole_before && half_in_row >= half_before;
        whole_before = whole_in_row, half_before = half_in_row;
        if (r == word.row0)
            downwards = downwards && whole_in_row == 0 && half_in_row == 0;
    }
    bool ends_shaded = whole_in_row == 2 && half_in_row == 1;
    Expect(one_step_a_row && downwards && ends_shaded,
           std::string(word.name) + " passes from red through light red to shaded light red");
}

void CheckFarewell(const TextScreen& s) {
    Expect(artwork_rules::CheckFarewellScreen(Cells(s)), "farewell screen");
    Extent extents[2];
    for (int r = 0; r < kTextRows; ++r) {
        for (int c = 0; c < kTextColumns; ++c) {
            unsigned char g = s.glyph[r][c], a = s.attribute[r][c];
            int word = kWordBoxes[0].Holds(r, c) ? 0 : kWordBoxes[1].Holds(r, c) ? 1 : -1;
            bool credit = r == 15 && c < CreditEnd;
            if (word >= 0) {
                bool blank = g == ' ' && (a == 0x0F || a == 0x44 || a == 0x4C);
                Expect(blank || IsBlockGlyph(g), "block letters use block glyphs only");
                if (IsBlockGlyph(g)) {
                    // A half block shows its background beside it: black,
                    // or the letter would bleed red into the gaps.
                    bool half = g >= 220 && g <= 223;
                    bool ok = (g >= 176 && g <= 178) ? a == 0x4C
                              : half                 ? (a == 0x04 || a == 0x0C)
                                                     : (a == 0x04 || a == 0x0C || a == 0x4C);
                    Expect(ok, "block letter attributes");
                    extents[word].Add(c, r);
                }
            } else if (credit) {
                bool ok = c == 0   ? g == 254 && a == 0x08
                          : c == 1 ? g == ' '
                                   : g >= 0x20 && g < 0x7F && a == 0x07;
                Expect(ok, "credit line cell " + std::to_string(c));
            } else {
                Expect(g == ' ' && a == 0x0F,
                       "blank cell " + std::to_string(r) + "," + std::to_string(c));
            }
        }
    }
    for (int word = 0; word < 2; ++word) {
        const WordBox& box = kWordBoxes[word];
        const Extent& e = extents[word];
        Expect(e.x0 == box.column0 && e.x1 == box.column1 && e.y0 == box.row0 && e.y1 == box.row1,
               std::string(box.name) + " fills its place");
        Expect(std::abs(e.x0 + e.x1 + 1 - kTextColumns) <= 1,
               std::string(box.name) + " in the middle of the screen");
        CheckColourPassage(s, box);
    }
    CheckFilledLetters(s);
}

}  // namespace

bool CheckArtwork(const std::string& folder, const Palette& palette, const Canvas& title,
                  const Canvas& band, const TextScreen& farewell) {
    g_failures = 0;
    CheckPalette(palette);
    std::vector<artwork_rules::Rgb> title_plte, band_plte;
    CheckPngFile(folder + "/title.png", title, palette, title_plte);
    CheckPngFile(folder + "/cloud_band.png", band, palette, band_plte);
    Expect(artwork_rules::CheckOnePalette(title_plte, band_plte), "cloud_band.png");
    CheckTitle(title);
    CheckBand(band);
    CheckFarewell(farewell);
    CheckFarewellFile(folder + "/farewell.txt", farewell);
    if (g_failures == 0)
        std::printf("all checks passed\n");
    return g_failures == 0;
}

}  // namespace art
