// What the baker does with the artwork's bytes, short of the files: reads an
// indexed PNG from memory and turns the picture into its blocks, naming the
// rule where the artwork breaks one. The baker prints that and stops; the
// fuzz targets feed it whatever they like.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "artwork_rules.h"

namespace baking {

// Wider or taller than this, a PNG is refused before libpng allocates its
// rows: the artwork is 320 x 200 and 320 x 50, and a file that claims
// 100000 x 100000 must not take the machine's memory to find that out.
inline constexpr int LargestSide = 4096;

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;              // one palette index a pixel, row by row
    std::vector<artwork_rules::Rgb> palette;  // 8-bit, as stored in the PNG
};

struct ReadImage {
    IndexedImage image;
    std::optional<artwork_rules::RuleBroken> broken;  // then `image` is of no use
};
// `file`: the whole PNG file. Any bit depth of colour type 3 is taken, unpacked
// to one byte a pixel.
ReadImage ReadIndexedPng(std::span<const uint8_t> file);
// The same from an open file, read from where it stands.
ReadImage ReadIndexedPng(std::FILE* file);

inline artwork_rules::IndexedPixels Pixels(const IndexedImage& image) {
    return {image.width, image.height, image.pixels};
}

struct BakedPicture {
    std::vector<uint8_t> runs;                        // colour, count, as DecodeRuns takes them
    std::vector<uint8_t> palette;                     // 6-bit levels, three an entry
    std::optional<artwork_rules::RuleBroken> broken;  // then the rest is of no use
};
// The picture's rules, its palette's, then its runs, checked to decode to it.
BakedPicture BakePicture(const IndexedImage& picture);

// The band's rules, and the one palette it shares with `picture`.
std::optional<artwork_rules::RuleBroken> CheckBandImage(const IndexedImage& band,
                                                        const IndexedImage& picture);

}  // namespace baking
