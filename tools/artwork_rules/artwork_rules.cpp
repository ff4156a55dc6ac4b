/*
 * Checks indexed pixels and palettes against the rules and words the first breach found. An empty
 * optional means the rule holds; otherwise the result names the rule and what broke it.
 * SixBitPalette flattens stored colours into levels, which CheckFixedPaletteEntries compares with
 * the values FixedPaletteEntry computes, so the conversion must succeed first. CheckPicture and
 * CheckBand test the size before they touch a pixel, since their loops index by the expected
 * dimensions. Nothing is kept between calls.
 */
#include "artwork_rules.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "broken_rule.h"
#include "platform/shared/vga_colour.h"

namespace artwork_rules {

RuleBroken Broken(const char* rule, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // vsnprintf uses up the argument list it is given: the first pass only measures the text, so
    // the second needs its own copy, taken beforehand.
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    std::string detail(static_cast<size_t>(length), '\0');
    // The extra byte is for the terminating zero, which lands on the string's own terminator; with
    // size() alone the last character would be cut off.
    std::vsnprintf(detail.data(), detail.size() + 1, format, again);
    va_end(again);
    va_end(args);
    return {rule, detail};
}

namespace {

std::optional<RuleBroken> CheckSize(const IndexedPixels& image, int width, int height) {
    // The pixel count is tested besides the sides because the span has its own length: a short one
    // would let the callers' loops read past its end.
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
    if (entry == LastFadedEntry) {
        return {63, 63, 63};
    }
    // The clouds' ramp: red climbs a level an entry, green joins at 22, a
    // touch of blue only in the palest three.
    int red = entry == 10 ? 7 : entry;
    // Up to entry 21 the formula cannot be used: entry 20 would give -2, which wraps to 254 in a
    // byte. Entry 22 gives 1 and entry 48 gives 40, so entry 48 is (48, 40, 10).
    int green = entry <= 21 ? 0 : (3 * entry - 64) / 2;
    int blue = entry <= 45 ? 0 : entry == 46 ? 3 : entry == 47 ? 6 : 10;
    return {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
}

// On success entry e has its levels at 3 * e to 3 * e + 2, 768 in all. A bad value ends the loop
// and leaves the levels gathered so far.
PaletteLevels SixBitPalette(std::span<const Rgb> stored) {
    if (stored.size() != PaletteEntries) {
        return {{}, Broken("palette size", "%zu entries, must be 256", stored.size())};
    }
    PaletteLevels palette;
    for (int entry = 0; entry < PaletteEntries; ++entry) {
        for (uint8_t eightBit : stored[entry]) {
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

// Reads the first 150 levels without testing the length, so the caller must pass a complete
// palette.
std::optional<RuleBroken> CheckFixedPaletteEntries(std::span<const uint8_t> levels) {
    for (int entry = 0; entry < FixedPaletteEntries; ++entry) {
        Rgb wanted = FixedPaletteEntry(entry);
        const uint8_t* got = &levels[3 * entry];
        if (got[0] != wanted[0] || got[1] != wanted[1] || got[2] != wanted[2]) {
            static_assert(FixedPaletteEntries == 50, "the rule's name counts to 49");
            return Broken("palette entries 0 to 49",
                          "entry %d is (%d, %d, %d), must be (%d, %d, %d)", entry, got[0], got[1],
                          got[2], wanted[0], wanted[1], wanted[2]);
        }
    }
    return std::nullopt;
}

std::optional<RuleBroken> CheckOnePalette(std::span<const Rgb> picture, std::span<const Rgb> band) {
    // With both ends given, palettes of different lengths compare unequal and neither is read past
    // its end.
    if (!std::equal(picture.begin(), picture.end(), band.begin(), band.end())) {
        return Broken("one palette", "the band's palette differs from the picture's");
    }
    return std::nullopt;
}

// --- Picture and band ---------------------------------------------------------

bool PictureMayUse(int colour) {
    // The fade's colours are the clouds', 50 to 67 are spare blacks, 222 and
    // 255 are unused whites.
    return colour < FirstFadedEntry || (colour >= 68 && colour <= 221) ||
           (colour >= 223 && colour <= 254);
}

std::optional<RuleBroken> CheckPicture(const IndexedPixels& picture) {
    if (auto broken = CheckSize(picture, PictureWidth, PictureHeight)) {
        return broken;
    }
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < PictureWidth; ++x) {
            int colour = picture.pixels[y * PictureWidth + x];
            // Tested before the border, so a border pixel of colour 20 is reported as a forbidden
            // colour, not as a broken border.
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
    return std::nullopt;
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
            // The columns are both ends of each 160-pixel half, so black also stands where the
            // halves meet.
            bool edge = y < 2 || x == 0 || x == 159 || x == 160 || x == 319;
            if (edge && colour != 0) {
                return Broken("black band edges",
                              "pixel (%d, %d) has colour %d; rows 0 and 1 and "
                              "columns 0, 159, 160 and 319 must be 0",
                              x, y, colour);
            }
            // The left half of the row has already passed the other tests, so equality is enough
            // here: (200, 5) must match (40, 5).
            if (x >= 160 && colour != band.pixels[y * BandWidth + x - 160]) {
                return Broken("identical halves", "pixel (%d, %d) differs from (%d, %d)", x, y,
                              x - 160, y);
            }
        }
    }
    return std::nullopt;
}

}  // namespace artwork_rules
