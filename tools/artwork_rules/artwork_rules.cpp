/*
 * Checks a palette, a picture, a cloud band and icons against fixed rules and describes the first
 * breach met, or gives nothing when all hold. SixBitPalette comes first: it turns stored 8-bit
 * colours into the 6-bit levels that CheckFixedPaletteEntries and CheckIcon read, so its `broken`
 * must be looked at before its levels are passed on. CheckPicture and CheckBand test the size,
 * then single pixels, then how neighbouring pixels lie together, and the later steps rely on the
 * earlier ones. PictureMayUse decides the colours for the picture and the icons alike. No state is
 * kept between calls.
 */
#include "artwork_rules.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "broken_rule.h"
#include "platform/shared/vga_colour.h"

namespace artwork_rules {

// The format and its arguments are printf's, so each argument must match its conversion. The text
// is formatted twice: once to measure it, once into a string of just that length.
RuleBroken Broken(const char* rule, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The measuring pass uses up `args`, so the second pass needs a copy taken beforehand.
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    std::string detail(static_cast<size_t>(length), '\0');
    // The length leaves out the terminating zero; the + 1 lets vsnprintf put it where the string
    // keeps its own, and without it the last character would be cut off.
    std::vsnprintf(detail.data(), detail.size() + 1, format, again);
    va_end(again);
    va_end(args);
    return {rule, detail};
}

namespace {

std::optional<RuleBroken> CheckSize(const IndexedPixels& image, int width, int height) {
    // The pixel count is compared too, because the callers then index the pixels by the constant
    // sizes without further bounds checks.
    if (image.width != width || image.height != height ||
        image.pixels.size() != static_cast<size_t>(width * height)) {
        return Broken("size", "%d x %d, must be %d x %d", image.width, image.height, width, height);
    }
    return std::nullopt;
}

}  // namespace

// --- Palette ----------------------------------------------------------------

Rgb FixedPaletteEntry(int entry) {
    static constexpr Rgb Low[10] = {{0, 0, 0},   {5, 0, 0},   {11, 0, 0},  {16, 0, 0},
                                    {22, 1, 0},  {27, 10, 0}, {33, 18, 0}, {38, 26, 0},
                                    {47, 44, 0}, {63, 63, 63}};
    if (entry < 10) {
        return Low[entry];
    }
    // Must come before the ramp, whose formulas would give entry 49 as (49, 41, 10) instead of
    // white.
    if (entry == LastFadedEntry) {
        return {63, 63, 63};
    }
    // The clouds' ramp: red climbs a level an entry, green joins at 22, a
    // touch of blue only in the palest three.
    int red = entry == 10 ? 7 : entry;
    // Integer division, so green rises by one and two levels in turn: entry 22 gives 1, 23 gives
    // 2, 24 gives 4, and 48 gives 40.
    int green = entry <= 21 ? 0 : (3 * entry - 64) / 2;
    int blue = entry <= 45 ? 0 : entry == 46 ? 3 : entry == 47 ? 6 : 10;
    return {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
}

PaletteLevels SixBitPalette(std::span<const Rgb> stored) {
    // Checked before the loop, which reads all the entries of `stored`.
    if (stored.size() != PaletteEntries) {
        return {{}, Broken("palette size", "%zu entries, must be 256", stored.size())};
    }
    PaletteLevels palette;
    for (int entry = 0; entry < PaletteEntries; ++entry) {
        for (uint8_t eightBit : stored[entry]) {
            // Only some 8-bit values stand for a 6-bit level; any other is refused rather than
            // rounded. The palette returned then holds just the levels before it.
            std::optional<uint8_t> level = SixBitLevel(eightBit);
            if (!level) {
                palette.broken = Broken("6-bit levels",
                                        "entry %d has the 8-bit value %d, which is no 6-bit level",
                                        entry, eightBit);
                return palette;
            }
            palette.levels.push_back(*level);
        }
    }
    return palette;
}

std::optional<RuleBroken> CheckFixedPaletteEntries(std::span<const uint8_t> levels) {
    for (int entry = 0; entry < FixedPaletteEntries; ++entry) {
        Rgb wanted = FixedPaletteEntry(entry);
        // Three levels an entry: entry 7 starts at level 21. `levels` must reach at least to the
        // end of entry 49, as nothing here checks its length.
        const uint8_t* got = &levels[3 * entry];
        if (got[0] != wanted[0] || got[1] != wanted[1] || got[2] != wanted[2]) {
            // The name below is plain text; a changed count stops the build here until the name is
            // changed with it.
            static_assert(FixedPaletteEntries == 50, "the rule's name counts to 49");
            return Broken("palette entries 0 to 49",
                          "entry %d is (%d, %d, %d), must be (%d, %d, %d)", entry, got[0], got[1],
                          got[2], wanted[0], wanted[1], wanted[2]);
        }
    }
    return std::nullopt;
}

std::optional<RuleBroken> CheckOnePalette(std::span<const Rgb> picture, std::span<const Rgb> band) {
    // Given both ends, std::equal also finds palettes of different lengths unequal.
    if (!std::equal(picture.begin(), picture.end(), band.begin(), band.end())) {
        return Broken("one palette", "the band's palette differs from the picture's");
    }
    return std::nullopt;
}

// --- Picture and band ---------------------------------------------------------

namespace {

// The colour at (x, y), or `outside` beyond the image's edges.
int ColourAt(const IndexedPixels& image, int x, int y, int outside) {
    // Lets the neighbour checks look past an edge without bounds checks of their own.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return outside;
    return image.pixels[static_cast<size_t>(y * image.width + x)];
}

bool IsDarkOutline(int colour) {
    return colour == 1 || colour == 2;
}

bool IsPictureRed(int colour) {
    return colour >= 223 && colour <= 254;
}

std::optional<RuleBroken> CheckNoLoneOutline(const IndexedPixels& picture) {
    // The outermost pixels are skipped: CheckPicture has already made sure they are colour 0, and
    // every pixel left has all eight neighbours inside the image.
    for (int y = 1; y < picture.height - 1; ++y) {
        for (int x = 1; x < picture.width - 1; ++x) {
            if (!IsDarkOutline(ColourAt(picture, x, y, 0)))
                continue;
            bool by_red = false, by_outline = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    int beside = ColourAt(picture, x + dx, y + dy, 0);
                    // Red counts only beside, above or below, while another outline pixel counts
                    // diagonally too. A pixel of colour 1 with 230 to its left is broken, but
                    // passes with a 2 at its upper right; one that meets red only at a corner
                    // passes as well.
                    by_red = by_red || (IsPictureRed(beside) && (dx == 0 || dy == 0));
                    by_outline = by_outline || IsDarkOutline(beside);
                }
            }
            if (by_red && !by_outline) {
                return Broken("no lone outline pixel in the red",
                              "pixel (%d, %d) of colour %d touches the red with no other "
                              "pixel of colours 1 and 2 beside it",
                              x, y, ColourAt(picture, x, y, 0));
            }
        }
    }
    return std::nullopt;
}

// The longest run a cloud's lowest pixels may make in one colour.
constexpr int LongestFlatUnderside = 8;

std::optional<RuleBroken> CheckCloudEdges(const IndexedPixels& band) {
    for (int y = 0; y < band.height; ++y) {
        int run = 0, run_colour = -1;
        for (int x = 0; x < band.width; ++x) {
            int colour = ColourAt(band, x, y, 0);
            // Below the last row ColourAt gives 0, so the band's bottom row counts as having sky
            // under it.
            bool lowest = colour != 0 && ColourAt(band, x, y + 1, 0) == 0;
            // The run grows while lowest pixels keep one colour, restarts at 1 on another colour
            // and falls to 0 elsewhere. Nine pixels of colour 20 from column 10 reach 9 at column
            // 18, reported as columns 10 to 18; eight pass.
            run = lowest && colour == run_colour ? run + 1 : lowest ? 1 : 0;
            run_colour = lowest ? colour : -1;
            if (run > LongestFlatUnderside) {
                return Broken("cloud bottoms dissolve",
                              "row %d, columns %d to %d: %d pixels of colour %d with the sky "
                              "right below; at most %d",
                              y, x - run + 1, x, run, colour, LongestFlatUnderside);
            }
            // Diagonal neighbours do not count.
            bool touches_sky = ColourAt(band, x - 1, y, 0) == 0 ||
                               ColourAt(band, x + 1, y, 0) == 0 ||
                               ColourAt(band, x, y - 1, 0) == 0 || ColourAt(band, x, y + 1, 0) == 0;
            if (colour == LastFadedEntry && !touches_sky) {
                return Broken("white on the rim",
                              "pixel (%d, %d) is white (%d) but touches no sky beside, above "
                              "or below it",
                              x, y, colour);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

bool PictureMayUse(int colour) {
    // The fade's colours are the clouds', 50 to 67 are spare blacks, 222 and
    // 255 are unused whites.
    return colour < FirstFadedEntry || (colour >= 68 && colour <= 221) ||
           (colour >= 223 && colour <= 254);
}

std::optional<RuleBroken> CheckPicture(const IndexedPixels& picture) {
    // The size must hold first, since the loops below index by the constants.
    if (auto broken = CheckSize(picture, PictureWidth, PictureHeight)) {
        return broken;
    }
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < PictureWidth; ++x) {
            int colour = picture.pixels[y * PictureWidth + x];
            if (!PictureMayUse(colour)) {
                return Broken("colours of the picture", "pixel (%d, %d) has colour %d", x, y,
                              colour);
            }
            bool border = y == 0 || y == PictureHeight - 1 || x == 0 || x == PictureWidth - 1;
            if (border && colour != 0) {
                return Broken("transparent border",
                              "pixel (%d, %d) has colour %d; rows 0 and 199 and "
                              "columns 0 and 319 must be colour 0",
                              x, y, colour);
            }
        }
    }
    // Last, because it leaves out the border that the loop above has found to be colour 0.
    return CheckNoLoneOutline(picture);
}

std::optional<RuleBroken> CheckBand(const IndexedPixels& band) {
    if (auto broken = CheckSize(band, BandWidth, BandHeight)) {
        return broken;
    }
    for (int y = 0; y < BandHeight; ++y) {
        for (int x = 0; x < BandWidth; ++x) {
            int colour = band.pixels[y * BandWidth + x];
            // Of the fade's colours, all but the first (the picture's white).
            if (colour != 0 && (colour <= FirstFadedEntry || colour > LastFadedEntry)) {
                return Broken("colours of the band",
                              "pixel (%d, %d) has colour %d; only 0 and %d to %d", x, y, colour,
                              FirstFadedEntry + 1, LastFadedEntry);
            }
            // Columns 159 and 160 are where the two halves meet, so each half has a black column
            // on both sides.
            bool edge = y < 2 || x == 0 || x == 159 || x == 160 || x == 319;
            if (edge && colour != 0) {
                return Broken("black band edges",
                              "pixel (%d, %d) has colour %d; rows 0 and 1 and "
                              "columns 0, 159, 160 and 319 must be 0",
                              x, y, colour);
            }
            // Pixel (200, 30) must equal (40, 30), which this row has already checked.
            if (x >= 160 && colour != band.pixels[y * BandWidth + x - 160]) {
                return Broken("identical halves", "pixel (%d, %d) differs from (%d, %d)", x, y,
                              x - 160, y);
            }
        }
    }
    // With the edges and the middle columns known to be 0, no run of cloud pixels goes from one
    // half into the other.
    return CheckCloudEdges(band);
}

// --- The icons ----------------------------------------------------------------

std::optional<RuleBroken> CheckIcon(const RgbaPixels& icon, std::span<const uint8_t> levels) {
    for (int i = 0; i < icon.width * icon.height; ++i) {
        const uint8_t* pixel = &icon.rgba[static_cast<size_t>(i) * 4];
        // A fully transparent pixel passes whatever its red, green and blue hold.
        if (pixel[3] == 0)
            continue;
        bool in_palette = false;
        for (int entry = 0; entry < PaletteEntries && !in_palette; ++entry) {
            const uint8_t* level = &levels[static_cast<size_t>(entry) * 3];
            // An icon stores colours, not entry numbers, so the whole palette is searched for an
            // equal one. Entry 0 is left out as it is the transparent colour: opaque black passes
            // only if another permitted entry is black.
            in_palette = entry != 0 && PictureMayUse(entry) &&
                         pixel[0] == EightBitLevel(level[0]) &&
                         pixel[1] == EightBitLevel(level[1]) && pixel[2] == EightBitLevel(level[2]);
        }
        // Alpha between 1 and 254 is refused even when the colour is in the palette.
        if (pixel[3] != 255 || !in_palette) {
            return Broken("icon in the picture's colours",
                          "pixel (%d, %d) is (%d, %d, %d, alpha %d): neither transparent nor a "
                          "colour of the picture's palette",
                          i % icon.width, i / icon.width, pixel[0], pixel[1], pixel[2], pixel[3]);
        }
    }
    return std::nullopt;
}

}  // namespace artwork_rules
