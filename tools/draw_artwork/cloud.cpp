// The cloud band: a billowing sunset cloud, lit from above, drawn once and
// repeated in both halves of the band.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "artwork.h"

namespace art {

namespace {

constexpr int kHalf = kBandWidth / 2;  // 160: one cloud per half
constexpr double kBase = 46.5;         // flat-ish underside of the cloud

// One rounded puff of the cloud: a sphere seen from the front.
struct Puff {
    double x, y, radius;
};

// The cloud's body: a tall crown left of centre heaped on a broad mound that
// trails off to the right in ever smaller puffs, with a few low ones along
// the underside to break up its line.
constexpr std::array<Puff, 24> kPuffs = {{
    {56, 24, 15}, {74, 28, 14}, {40, 32, 12},  {92, 32, 12}, {60, 13, 9},  {46, 17, 8},
    {76, 16, 8},  {67, 8.5, 5}, {108, 36, 10}, {124, 38, 8}, {138, 41, 6}, {148, 43, 4},
    {26, 38, 9},  {14, 42, 5},  {100, 24, 7},  {116, 30, 6}, {130, 33, 5}, {86, 20, 6},
    {34, 24, 6},  {50, 40, 8},  {84, 42, 8},   {112, 44, 5}, {52, 8.5, 4}, {94, 16, 4},
}};

// Polynomial smooth maximum: like max(a, b) but rounding the crease where
// two puffs meet over about k pixels, so they merge rather than just overlap.
double SmoothMax(double a, double b, double k) {
    double h = Clamp01(0.5 + 0.5 * (a - b) / k);
    return b + (a - b) * h + k * h * (1.0 - h);
}

// The cloud's front surface at a point. Every puff is a dome; `shape` is
// the highest dome (above 0 inside the cloud), `height` the domes melted
// together, which gives the rounded creases used for shading.
struct Relief {
    double shape = -1, height = 0;
    double crease = 0;  // how far the melting lifted the surface: puffs meet here
};

Relief CloudRelief(double px, double py) {
    Relief relief;
    if (py > kBase + 2.0 * (FractalNoise(px * 0.09, 3.0, 71, 3) - 0.5))
        return relief;
    // Lumpy edges: every puff's radius breathes with a shared noise field.
    double lump = 1.0 + 0.12 * (FractalNoise(px * 0.1, py * 0.1, 17, 3) - 0.5);
    for (const Puff& puff : kPuffs) {
        double r = puff.radius * lump;
        // Puffs are a little wider than tall, as heaped cloud usually is.
        double dx = px - puff.x, dy = (py - puff.y) * 1.12;
        double q = r * r - dx * dx - dy * dy;
        double dome = (q > 0) ? std::sqrt(q) : 0.0;
        relief.shape = std::max(relief.shape, q > 0 ? dome : -1.0);
        relief.height = SmoothMax(relief.height, dome, 6.0);
    }
    // Where two puffs meet, the melted surface rises above both domes: that
    // lift marks the crease, which lies in shade.
    relief.crease = Clamp01((relief.height - relief.shape) / 2.5);
    // A fine, soft texture on the surface keeps the domes from looking like
    // polished balls.
    relief.height += 1.5 * FractalNoise(px * 0.18, py * 0.18, 29, 3);
    return relief;
}

// What the cloud looks like at one point: whether it is there and the
// direction its surface faces.
struct Surface {
    bool inside = false;
    double nx = 0, ny = 0, nz = 1;
    double crease = 0;  // 0 on open slopes, towards 1 where puffs meet
};

Surface CloudAt(double px, double py) {
    Surface s;
    Relief relief = CloudRelief(px, py);
    if (relief.shape <= 0)
        return s;
    s.crease = relief.crease;
    s.inside = true;
    const double e = 0.5;
    double gx = (CloudRelief(px + e, py).height - CloudRelief(px - e, py).height) / (2 * e);
    double gy = (CloudRelief(px, py + e).height - CloudRelief(px, py - e).height) / (2 * e);
    // Steep dome edges would make the gradient explode; tame it so rims keep
    // a direction without dominating the shading.
    double len = std::sqrt(1.0 + gx * gx + gy * gy);
    s.nx = -gx / len, s.ny = -gy / len, s.nz = 1.0 / len;
    return s;
}

// Brightness 0..1 of the cloud at a point: the low sun lights it from above,
// so it glows pale on the crowns of the puffs and the top of the heap and
// sinks to deep red in the shadowed creases and along the underside.
// `rim` is 1 right at the cloud's edge facing the sun, fading to 0 a few
// pixels in: the sunlit fringe that makes the cloud glow.
double CloudBrightness(const Surface& s, double rim, double px, double py) {
    const double lx = -0.5, ly = -0.7, lz = 0.51;
    // "Wrapped" diffuse light: cloud scatters light deep into its shaded
    // side, so slopes facing away from the sun dim gently instead of going dark.
    double diffuse = Clamp01((s.nx * lx + s.ny * ly + s.nz * lz + 0.5) / 1.5);
    double height = Clamp01((kBase - py) / (kBase - 6.0));
    double b = -0.1 + 0.85 * std::pow(height, 0.9) + 0.75 * (diffuse - 0.55) - 0.35 * s.crease;
    b += 0.36 * rim;
    b += 0.08 * (FractalNoise(px * 0.35, py * 0.35, 5, 2) - 0.5);  // wispy texture
    // Even the deepest shade still glows a dull red: the sun lights the
    // whole sky. Only the underside sinks towards the darkest red.
    b = 0.14 + 0.86 * Clamp01(b);
    b *= 0.4 + 0.6 * SmoothStep(kBase + 1.5, kBase - 8.0, py);
    return Clamp01(b);
}

void DrawOneCloud(Canvas& canvas) {
    // First decide where the cloud is, so the shading can see its edges.
    std::vector<Surface> surface(static_cast<size_t>(kHalf * kBandHeight));
    auto at = [&](int x, int y) -> Surface& { return surface[static_cast<size_t>(y * kHalf + x)]; };
    for (int y = 2; y < kBandHeight; ++y)
        for (int x = 1; x < kHalf - 1; ++x)
            at(x, y) = CloudAt(x + 0.5, y + 0.5);
    auto open = [&](int x, int y) {
        return x < 0 || y < 0 || x >= kHalf || y >= kBandHeight || !at(x, y).inside;
    };

    for (int y = 2; y < kBandHeight; ++y) {
        for (int x = 1; x < kHalf - 1; ++x) {
            const Surface& s = at(x, y);
            if (!s.inside)
                continue;
            // How close the sky is towards the sun (up and a little left).
            int sky = 5;
            for (int k = 4; k >= 1; --k)
                if (open(x, y - k) || open(x - k / 2, y - k))
                    sky = k;
            double rim = (5 - sky) / 4.0;
            double b = CloudBrightness(s, rim, x + 0.5, y + 0.5);
            bool sky_above = sky == 1;
            bool sky_beside = open(x - 1, y) || open(x + 1, y);
            bool sky_below = open(x, y + 1);
            if (sky_above && b > 0.86) {
                // The sunlit rim of a puff's crown catches the light.
                canvas.At(x, y) = kCloudWhite;
                continue;
            }
            // Elsewhere the edge thins out, softening the cloud against black.
            if (sky_below)
                b *= 0.3;
            else if (sky_beside && !sky_above)
                b *= 0.55;
            int steps = kCloudLast - kCloudFirst + 1;
            canvas.At(x, y) =
                static_cast<uint8_t>(kCloudFirst + DitherStep(b * (steps - 1), steps, x, y));
        }
    }
}

}  // namespace

Canvas DrawCloudBand() {
    Canvas band(kBandWidth, kBandHeight);
    DrawOneCloud(band);
    // The right half repeats the left exactly, so the band scrolls seamlessly.
    for (int y = 0; y < kBandHeight; ++y)
        for (int x = 0; x < kHalf; ++x)
            band.At(x + kHalf, y) = band.At(x, y);
    return band;
}

}  // namespace art
