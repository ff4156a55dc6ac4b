#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "artwork_rules.h"
#include "platform/shared/vga_colour.h"

namespace art {

// ---- Palette -------------------------------------------------------------

namespace {

// Red level of the red in slot j (0..31) of the scrambled red block. The 32
// levels are spread evenly over 9..47; slot j holds level number
// (13*j + 7) mod 32, a fixed permutation that leaves them in no order of
// brightness (13 is coprime to 32, so every level appears exactly once).
int ScrambledRedLevel(int slot) {
    int level_number = (13 * slot + 7) % kRedCount;
    return 9 + (level_number * 38 + 15) / 31;
}

void SetGrey(Palette& p, int entry, int level) {
    p[entry] = {static_cast<uint8_t>(level), static_cast<uint8_t>(level),
                static_cast<uint8_t>(level)};
}

}  // namespace

Palette MakePalette() {
    Palette p{};
    // The entries the pulse and the fade rely on.
    for (int e = 0; e < artwork_rules::FixedPaletteEntries; ++e) {
        artwork_rules::Rgb fixed = artwork_rules::FixedPaletteEntry(e);
        p[e] = {fixed[0], fixed[1], fixed[2]};
    }
    for (int e = 50; e <= kOpaqueBlack; ++e)
        SetGrey(p, e, 0);

    SetGrey(p, kOutlineGrey, 7);
    for (int g = 0; g < 38; ++g)
        for (int k = 0; k < 4; ++k)
            SetGrey(p, 70 + 4 * g + k, 11 + g);

    constexpr Rgb6 kEmblemLights[kEmblemLightCount] = {{55, 50, 12}, {60, 57, 30}, {62, 61, 47}};
    for (int k = 0; k < kEmblemLightCount; ++k)
        p[kEmblemLightFirst + k] = kEmblemLights[k];
    SetGrey(p, 222, 63);
    for (int j = 0; j < kRedCount; ++j)
        p[kFirstRed + j] = {static_cast<uint8_t>(ScrambledRedLevel(j)), 0, 0};
    SetGrey(p, 255, 63);
    return p;
}

int GreyEntry(int level) {
    if (level <= 7)
        return kOutlineGrey;
    level = std::clamp(level, 11, 48);
    return 70 + 4 * (level - 11);
}

int DiscRedEntry(int rank) {
    rank = std::clamp(rank, 0, kDiscRedCount - 1);
    // Spread the 24 ranks over all 32 levels so the disc gets the full range.
    int level_number = (rank * (kRedCount - 1) + (kDiscRedCount - 1) / 2) / (kDiscRedCount - 1);
    for (int slot = 0; slot < kRedCount; ++slot)
        if ((13 * slot + 7) % kRedCount == level_number)
            return kFirstRed + slot;
    return kFirstRed;  // unreachable: the permutation covers every level
}

// ---- PNG -----------------------------------------------------------------

namespace {

// Writes `height` rows of `rowBytes` bytes from `pixels` in the PNG colour
// type given; `plte` (256 entries) only for a palette image.
bool WritePng(const std::string& path, int width, int height, int colourType, const uint8_t* pixels,
              size_t rowBytes, const png_color* plte) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "%s: libpng write failed\n", path.c_str());
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // A fixed compression level keeps the bytes stable from run to run.
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (plte) {
        png_set_PLTE(png, info, plte, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // libpng wants a mutable row pointer but does not write through it.
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * rowBytes));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const Canvas& canvas, const Palette& palette) {
    png_color plte[256];
    for (int i = 0; i < 256; ++i)
        plte[i] = {EightBitLevel(palette[i].r), EightBitLevel(palette[i].g),
                   EightBitLevel(palette[i].b)};
    return WritePng(path, canvas.width, canvas.height, PNG_COLOR_TYPE_PALETTE, canvas.pixels.data(),
                    static_cast<size_t>(canvas.width), plte);
}

bool WriteRgbaPng(const std::string& path, const RgbaImage& image) {
    return WritePng(path, image.width, image.height, PNG_COLOR_TYPE_RGB_ALPHA, image.rgba.data(),
                    static_cast<size_t>(image.width) * 4, nullptr);
}

bool WriteRgbPng(const std::string& path, const RgbImage& image) {
    return WritePng(path, image.width, image.height, PNG_COLOR_TYPE_RGB, image.rgb.data(),
                    static_cast<size_t>(image.width) * 3, nullptr);
}

// ---- Noise and dithering -------------------------------------------------

uint32_t Hash(int x, int y, uint32_t seed) {
    // A small avalanche mix (in the style of common integer finalisers).
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

namespace {

// Each lattice point's value in [0,1); the layers along z are hashed apart
// by a seed of their own.
double LatticeValue(int x, int y, int z, uint32_t seed) {
    return (Hash(x, y, seed + static_cast<uint32_t>(z) * 0x9e3779b9u) >> 8) / 16777216.0;
}

double Fade(double t) {
    return t * t * (3.0 - 2.0 * t);
}

double Mix(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

double ValueNoise(double x, double y, double z, uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    double tx = Fade(x - fx), ty = Fade(y - fy), tz = Fade(z - fz);
    double layer[2];
    for (int k = 0; k < 2; ++k) {
        double top =
            Mix(LatticeValue(ix, iy, iz + k, seed), LatticeValue(ix + 1, iy, iz + k, seed), tx);
        double bottom = Mix(LatticeValue(ix, iy + 1, iz + k, seed),
                            LatticeValue(ix + 1, iy + 1, iz + k, seed), tx);
        layer[k] = Mix(top, bottom, ty);
    }
    return Mix(layer[0], layer[1], tz);
}

double FractalNoise(double x, double y, double z, uint32_t seed, int octaves) {
    double sum = 0, weight = 0, amplitude = 1, scale = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude *
               ValueNoise(x * scale, y * scale, z * scale, seed + static_cast<uint32_t>(i) * 101u);
        weight += amplitude;
        amplitude *= 0.5;
        scale *= 2.0;
    }
    return sum / weight;
}

double BayerThreshold(int x, int y) {
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (kBayer[y & 3][x & 3] + 0.5) / 16.0;
}

int DitherStep(double v, int steps, int x, int y) {
    int step = static_cast<int>(std::floor(v + BayerThreshold(x, y)));
    return std::clamp(step, 0, steps - 1);
}

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

double SmoothStep(double edge0, double edge1, double v) {
    double t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

double SmoothMin(double a, double b, double k) {
    double h = Clamp01(0.5 + 0.5 * (b - a) / k);
    return b + (a - b) * h - k * h * (1.0 - h);
}

double SmoothMax(double a, double b, double k) {
    return -SmoothMin(-a, -b, k);
}

}  // namespace art
