// Shared building blocks of the artwork generator: the palette, an indexed
// canvas, integer hash noise and ordered dithering.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

// ---- Palette -------------------------------------------------------------

// One palette entry in 6-bit VGA levels (0..63).
struct Rgb6 {
    uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::array<Rgb6, 256>;

// Fixed entries the drawings refer to by name.
inline constexpr int kTransparent = 0;   // clouds show through
inline constexpr int kEmblemYellow = 8;  // pulses in the animation
inline constexpr int kCloudFirst = 10;   // cloud ramp 10..48, dark to light
inline constexpr int kCloudLast = 48;
inline constexpr int kCloudWhite = 49;   // cloud highlights
inline constexpr int kOpaqueBlack = 68;  // black that hides the clouds
inline constexpr int kOutlineGrey = 69;  // level 7, the letter outline
// The emblem's lit bevel, above the pulsing yellow: light gold, pale
// yellow, near white, brightest last. They take the last group of greys
// but its first entry, which the lettering never draws with.
inline constexpr int kEmblemLightFirst = 219;
inline constexpr int kEmblemLightCount = 3;
inline constexpr int kFirstRed = 223;  // 32 reds in scrambled order
inline constexpr int kRedCount = 32;
inline constexpr int kDiscRedCount = 24;  // reds the disc shades with

Palette MakePalette();

// Picture greys: level 7 is entry 69; levels 11..48 are the first entry of
// their group of four (70, 74, ..., 218).
int GreyEntry(int level);

// The disc's 24 reds by brightness rank (0 darkest .. 23 brightest).
int DiscRedEntry(int rank);

// ---- Canvas --------------------------------------------------------------

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // one palette index per pixel, row-major

    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0) {}
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Writes an 8-bit palette PNG with all 256 entries and no transparency chunk.
// Returns false (and prints why) on failure.
bool WriteIndexedPng(const std::string& path, const Canvas& canvas, const Palette& palette);

// An image of straight (not premultiplied) 8-bit RGBA, row-major.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // four bytes a pixel
};

// Writes an 8-bit RGBA PNG. Returns false (and prints why) on failure.
bool WriteRgbaPng(const std::string& path, const RgbaImage& image);

// A true-colour picture, three 8-bit levels a pixel, row-major.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
bool WriteRgbPng(const std::string& path, const RgbImage& image);

// ---- Noise and dithering -------------------------------------------------

// Integer hash of a lattice point: identical on every machine.
uint32_t Hash(int x, int y, uint32_t seed);

// Smooth value noise in [0,1) over the unit lattice of space, and a few
// octaves of it summed (fractal noise), also in [0,1).
double ValueNoise(double x, double y, double z, uint32_t seed);
double FractalNoise(double x, double y, double z, uint32_t seed, int octaves);

// 4x4 ordered-dither threshold in (0,1) for a pixel.
double BayerThreshold(int x, int y);

// Quantises v in [0, steps-1] to an integer step, dithering the fraction with
// the ordered pattern so gradients stay smooth with few colours.
int DitherStep(double v, int steps, int x, int y);

double Clamp01(double v);
double SmoothStep(double edge0, double edge1, double v);

// Like min(a, b) and max(a, b) of two distances to outlines, but melting
// the two outlines into each other over about k, so that where two shapes
// join, the corner is rounded.
double SmoothMin(double a, double b, double k);
double SmoothMax(double a, double b, double k);

}  // namespace art
