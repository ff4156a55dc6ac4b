// The review sheet: the artwork as a person sees it on a 4:3 display, three
// times enlarged, so that it is judged by its look rather than its pixels.
#include <algorithm>
#include <cmath>

#include "artwork.h"
#include "platform/shared/vga_colour.h"

namespace art {

namespace {

constexpr int kEnlargement = 3;

// Colour 0 of the picture lets the clouds through from row 1 down; the
// bands are stacked from there one under the other, as the program lays
// them out before they start to drift.
Canvas TitleOverBands(const Canvas& title, const Canvas& band) {
    Canvas frame = title;
    for (int y = 1; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.At(x, y) == kTransparent)
                frame.At(x, y) = band.At(x, (y - 1) % band.height);
    return frame;
}

// Each pixel kEnlargement wide and kEnlargement * kPixelAspect tall. Across,
// pixels stay sharp; down, neighbouring rows blend where a row's height
// falls between whole output rows, as a monitor's beam spreads them.
RgbImage ShownAt4By3(const Canvas& canvas, const Palette& palette) {
    RgbImage image;
    image.width = canvas.width * kEnlargement;
    image.height = static_cast<int>(std::lround(canvas.height * kEnlargement * kPixelAspect));
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    const double rows_per_output_row = static_cast<double>(canvas.height) / image.height;
    for (int y = 0; y < image.height; ++y) {
        // Where this output row's centre falls, in whole enlarged rows.
        double enlarged = (y + 0.5) * rows_per_output_row * kEnlargement - 0.5;
        int upper = static_cast<int>(std::floor(enlarged));
        double lower_weight = enlarged - upper;
        int upper_row = std::clamp(upper, 0, canvas.height * kEnlargement - 1) / kEnlargement;
        int lower_row = std::clamp(upper + 1, 0, canvas.height * kEnlargement - 1) / kEnlargement;
        for (int x = 0; x < image.width; ++x) {
            const Rgb6& a = palette[canvas.At(x / kEnlargement, upper_row)];
            const Rgb6& b = palette[canvas.At(x / kEnlargement, lower_row)];
            uint8_t* out = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            const uint8_t levels[2][3] = {{a.r, a.g, a.b}, {b.r, b.g, b.b}};
            for (int c = 0; c < 3; ++c) {
                double mixed = EightBitLevel(levels[0][c]) * (1 - lower_weight) +
                               EightBitLevel(levels[1][c]) * lower_weight;
                out[c] = static_cast<uint8_t>(std::lround(mixed));
            }
        }
    }
    return image;
}

}  // namespace

bool WriteReviewSheet(const std::string& folder, const Palette& palette, const Canvas& title,
                      const Canvas& band) {
    return WriteRgbPng(folder + "/title-frame-4x3.png",
                       ShownAt4By3(TitleOverBands(title, band), palette)) &&
           WriteRgbPng(folder + "/cloud-band-4x3.png", ShownAt4By3(band, palette));
}

}  // namespace art
