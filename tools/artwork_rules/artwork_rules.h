// The rules the artwork obeys because the animation relies on them. The
// build's baker refuses artwork that breaks one; the artwork generator checks
// what it drew against the same rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "artwork/artwork.h"

// The sizes and the colour numbers the rules hold the artwork to are the
// program's own (src/artwork), so that what is baked is what it expects.
namespace artwork_rules {

// A rule the artwork breaks: the rule's name, then where and how.
struct RuleBroken {
    std::string rule;
    std::string detail;
};

inline constexpr int PictureWidth = RowBytes;
inline constexpr int PictureHeight = BufferRows;
inline constexpr int BandWidth = CloudBandWidth;
inline constexpr int BandHeight = CloudBandHeight;

// One palette index per pixel, row by row.
struct IndexedPixels {
    int width = 0;
    int height = 0;
    std::span<const uint8_t> pixels;
};

// --- Palette ----------------------------------------------------------------

// Red, green and blue of one palette entry: 8-bit as a PNG stores them, or
// the DAC's 6-bit levels.
using Rgb = std::array<uint8_t, 3>;

inline constexpr int PaletteEntries = PaletteBytes / 3;
// Entries 0 to 49 are fixed: the pulse shows entry 7's shade in entry 8, and
// the fade dims entries 9 to 49 (FirstFadedEntry to LastFadedEntry) from
// their levels here.
inline constexpr int FixedPaletteEntries = LastFadedEntry + 1;

// Entry 0 to 49 in 6-bit levels: the emblem's ramp, dark red to yellow,
// white, the clouds' ramp and their white.
Rgb FixedPaletteEntry(int entry);

// The DAC's 6-bit levels, three an entry, of a palette as a PNG stores it.
struct PaletteLevels {
    std::vector<uint8_t> levels;
    std::optional<RuleBroken> broken;  // then `levels` is of no use
};
PaletteLevels SixBitPalette(std::span<const Rgb> stored);

// `levels`: 6-bit, three an entry, all 256 entries (as SixBitPalette gives).
std::optional<RuleBroken> CheckFixedPaletteEntries(std::span<const uint8_t> levels);

// The picture and the band are shown through one palette.
std::optional<RuleBroken> CheckOnePalette(std::span<const Rgb> picture, std::span<const Rgb> band);

// --- Picture and band ---------------------------------------------------------

// Never the fade range 9 to 49, the clouds' colours: the fade dims them, and
// the picture must hold while the clouds go black. Colour 0 is transparent,
// colour 8 pulses.
bool PictureMayUse(int colour);

// Besides its colours and its border: a pixel of the darkest outline
// colours (1 and 2) that touches the red is part of an outline, another of
// them beside it, never a lone dark dot showing through the red.
std::optional<RuleBroken> CheckPicture(const IndexedPixels& picture);
// Besides its colours, edges and halves: a cloud dissolves into the sky
// below it, so no run of more than 8 pixels of one colour has the sky
// right below it; and its white is the sun showing past the edge, so
// every white pixel touches the sky beside it or above or below.
std::optional<RuleBroken> CheckBand(const IndexedPixels& band);

// --- The icons ----------------------------------------------------------------

// An icon, straight 8-bit RGBA, four bytes a pixel, row by row.
struct RgbaPixels {
    int width = 0;
    int height = 0;
    std::span<const uint8_t> rgba;
};

// The icons are the picture's own pixels: every pixel either fully
// transparent or opaque in the 8-bit form of a colour the picture may use.
// `levels`: the palette, 6-bit, three an entry (as SixBitPalette gives).
std::optional<RuleBroken> CheckIcon(const RgbaPixels& icon, std::span<const uint8_t> levels);

}  // namespace artwork_rules
