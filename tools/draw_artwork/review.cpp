// The review sheets: the artwork as a person sees it, so that it is judged
// by its look rather than its pixels. The pictures on a 4:3 display, three
// times enlarged; the farewell as the window shows text mode, with the
// program's own font and scaler, and as a terminal in 24-bit colour shows
// it, on cells of its own shape where the block glyphs fill the cell.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "artwork.h"
#include "platform/display/dac_colours.h"
#include "platform/scaler/screen_scaler.h"
#include "platform/shared/vga_colour.h"
#include "platform/text_screen/text_font.h"
#include "platform/text_screen/text_screen.h"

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

// Text memory as the program leaves it: the farewell in the top rows, the
// rest cleared in light grey on black.
std::vector<uint8_t> TextMemoryAfterRun(const TextScreen& farewell) {
    constexpr int kScreenRows = 25;
    std::vector<uint8_t> memory(static_cast<size_t>(kTextColumns * kScreenRows * 2));
    for (size_t cell = 0; cell < memory.size() / 2; ++cell) {
        memory[2 * cell] = ' ';
        memory[2 * cell + 1] = 0x07;
    }
    for (int r = 0; r < kTextRows; ++r) {
        for (int c = 0; c < kTextColumns; ++c) {
            memory[2 * static_cast<size_t>(r * kTextColumns + c)] = farewell.glyph[r][c];
            memory[2 * static_cast<size_t>(r * kTextColumns + c) + 1] = farewell.attribute[r][c];
        }
    }
    return memory;
}

RgbImage FromXrgb(const std::vector<uint32_t>& pixels, int width, int height) {
    RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (size_t i = 0; i < pixels.size(); ++i) {
        image.rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        image.rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        image.rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return image;
}

// The window's text mode at 960 x 720: the screen the program draws, the
// cursor on the row below the farewell, scaled as the window scales it.
RgbImage FarewellInTheWindow(const TextScreen& farewell) {
    std::vector<uint8_t> memory = TextMemoryAfterRun(farewell);
    std::vector<uint32_t> screen(static_cast<size_t>(TextScreenWidth) * TextScreenHeight);
    DrawTextScreen(memory.data(), 1, kTextRows + 1, 0, screen.data(), TextScreenWidth);
    constexpr int kWidth = 960, kHeight = 720;
    ScreenScaler scaler(TextScreenWidth, TextScreenHeight);
    scaler.Resize(kWidth, kHeight);
    std::vector<uint32_t> window(static_cast<size_t>(kWidth) * kHeight);
    scaler.Draw(screen.data(), window.data(), kWidth);
    return FromXrgb(window, kWidth, kHeight);
}

// A terminal's cell: as tall as two wide, as most terminal fonts are.
constexpr int kTermCellWidth = 10, kTermCellHeight = 20;

uint32_t TextRgb(int colour) {
    return Xrgb(DacColour(VgaTextColours[0], colour));
}

// Whether the glyph covers pixel (x, y) of a terminal's cell. Terminals
// draw the blocks themselves, edge to edge so that they join, and the
// shades as an even stipple; letters come from the terminal's font, here
// the VGA's, centred in the cell.
bool TerminalGlyphCovers(unsigned char glyph, int x, int y) {
    switch (glyph) {
        case 219:
            return true;
        case 220:
            return y >= kTermCellHeight / 2;
        case 223:
            return y < kTermCellHeight / 2;
        case 221:
            return x < kTermCellWidth / 2;
        case 222:
            return x >= kTermCellWidth / 2;
        case 176:
            return x % 2 == 0 && y % 2 == 0;
        case 177:
            return (x + y) % 2 == 0;
        case 178:
            return !(x % 2 == 1 && y % 2 == 1);
        default: {
            int fx = x - (kTermCellWidth - 8) / 2, fy = y - (kTermCellHeight - TextFontRows) / 2;
            return fx >= 0 && fx < 8 && fy >= 0 && fy < TextFontRows &&
                   (TextFont[glyph][fy] & (0x80 >> fx)) != 0;
        }
    }
}

RgbImage FarewellInATerminal(const TextScreen& farewell) {
    const int width = kTextColumns * kTermCellWidth, height = kTextRows * kTermCellHeight;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int r = y / kTermCellHeight, c = x / kTermCellWidth;
            unsigned char attribute = farewell.attribute[r][c];
            bool covered =
                TerminalGlyphCovers(farewell.glyph[r][c], x % kTermCellWidth, y % kTermCellHeight);
            pixels[static_cast<size_t>(y) * width + x] =
                TextRgb(covered ? attribute & 0x0F : (attribute >> 4) & 0x07);
        }
    }
    return FromXrgb(pixels, width, height);
}

}  // namespace

bool WriteReviewSheet(const std::string& folder, const Palette& palette, const Canvas& title,
                      const Canvas& band, const TextScreen& farewell) {
    return WriteRgbPng(folder + "/title-frame-4x3.png",
                       ShownAt4By3(TitleOverBands(title, band), palette)) &&
           WriteRgbPng(folder + "/cloud-band-4x3.png", ShownAt4By3(band, palette)) &&
           WriteRgbPng(folder + "/farewell-window-4x3.png", FarewellInTheWindow(farewell)) &&
           WriteRgbPng(folder + "/farewell-terminal.png", FarewellInATerminal(farewell));
}

}  // namespace art
