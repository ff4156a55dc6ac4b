// The cloud band: one sunset cumulus, lit by the low sun behind it, drawn
// once and repeated in both halves of the band.
//
// The cloud is a few large rounded domes on a long body: a main dome left
// of the middle, a second one to its right, a low shoulder on the left and
// a tail trailing off to the right. The sun stands low behind it, to the
// left and a little above, so the cloud is a darker body whose thin edges
// the sun shines through: bright along the edges turned to it, the glow
// bleeding a few pixels in, each dome shaded by how much cloud stands
// between the sun and the eye, and the underside dissolving into the dark
// sky.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "artwork.h"

namespace art {

namespace {

constexpr int kHalf = kBandWidth / 2;  // 160: one cloud per half

// Distances are measured in rows, so that a dome shows round on the
// display: across, a row's length is kPixelAspect pixels.
double ToRows(double pixels) {
    return pixels / kPixelAspect;
}

// One billow of the cloud: an ellipse, its middle at x (pixels) and y
// (rows), `radius` rows tall and `stretch` times as wide. A sunset cloud
// is drawn out sideways by the wind aloft, so its billows are long and
// low, overlapping, not a row of balls.
struct Billow {
    double x, y, radius, stretch;
};

// Signed distance in rows from a point to a billow's edge, negative inside
// (the usual close estimate for an ellipse, good enough for shading).
double ToBillow(const Billow& billow, double x, double y) {
    double rx = billow.radius * billow.stretch, ry = billow.radius;
    double px = ToRows(x - billow.x), py = y - billow.y;
    double k0 = std::hypot(px / rx, py / ry), k1 = std::hypot(px / (rx * rx), py / (ry * ry));
    return k1 < 1e-9 ? -std::min(rx, ry) : k0 * (k0 - 1.0) / k1;
}

// The cloud spans columns 6 to 154: a main mass left of the middle, a
// lower one to its right, a shoulder on the left, a tail on the right,
// on a long flat body, with thin streaks drawn out from both ends.
constexpr std::array<Billow, 17> kBillows = {{
    {66, 24.0, 11.0, 1.55},  // the main mass
    {52, 19.5, 5.5, 1.5},    // billows boiling up along its top
    {75, 15.5, 5.0, 1.6},
    {90, 20.5, 4.0, 1.5},
    {102, 27.5, 7.5, 1.8},  // the second mass, lower
    {110, 23.5, 4.0, 1.6},
    {62, 13.5, 3.5, 1.4},
    {120, 28.5, 3.0, 1.5},
    {36, 31.0, 6.5, 1.9},  // the shoulder
    {25, 29.5, 3.0, 1.7},
    {128, 33.5, 5.0, 2.3},  // the tail
    {80, 34.5, 7.0, 4.6},   // the body, long and flat
    {40, 36.0, 3.5, 4.0},
    {30, 38.5, 1.6, 9.0},   // streaks trailing off the ends
    {14, 36.6, 1.0, 6.0},
    {138, 38.0, 1.5, 8.5},
    {150, 35.7, 0.9, 4.0},
}};

constexpr double kMelt = 3.0;  // how far the outlines of neighbours flow into each other

// How high a point stands in the cloud: 0 at the base, 1 at the top.
constexpr double kBase = 42.0, kTop = 12.0;
double Highness(double y) {
    return SmoothStep(kBase, kTop, y);
}

// No cloud is a set of perfect ellipses: the outline swells and dips a
// little, slowly, as billows do, more on the tops. In rows, outwards.
double Swell(double x, double y) {
    double billow = FractalNoise(x / 8.0, y / 5.0, 0.0, 29, 3) - 0.5;
    return (0.8 + 1.6 * Highness(y)) * billow;
}

// The underside: a gently uneven line, a few shallow lobes of their own
// widths and depths, below which nothing of the cloud hangs. Each lobe:
// its middle and half width in pixels, how far it hangs below
// kUndersideTop, in rows.
struct Lobe {
    double x, half_width, depth;
};
constexpr double kUndersideTop = 39.5;
constexpr std::array<Lobe, 7> kLobes = {{{24, 14, 1.5},
                                         {46, 15, 3.0},
                                         {70, 17, 3.5},
                                         {93, 12, 2.5},
                                         {112, 14, 3.0},
                                         {132, 11, 1.5},
                                         {60, 6, 4.5}}};

double Underside(double x) {
    double lowest = 0;
    for (const Lobe& lobe : kLobes) {
        double across = (x - lobe.x) / lobe.half_width;
        if (std::abs(across) < 1)
            lowest = std::max(lowest, lobe.depth * std::sqrt(1.0 - across * across));
    }
    return kUndersideTop + lowest;
}

// Signed distance, in rows, from a point of the picture to the cloud's
// outline: negative inside.
double Outline(double x, double y) {
    double d = ToBillow(kBillows[0], x, y);
    for (size_t k = 1; k < kBillows.size(); ++k)
        d = SmoothMin(d, ToBillow(kBillows[k], x, y), kMelt);
    return SmoothMax(d + Swell(x, y), y - Underside(x), 1.0);
}

// ---- The light -------------------------------------------------------------
//
// The sun has all but set, low behind the cloud and below it, a little to
// the left: it lights the cloud from underneath and shines through its
// thin edges. So the underside and the edges turned down to the sun are
// the hottest, gold to pale yellow, the glow spreading up into an orange
// body; the upper middle, furthest from the light, is a darker
// orange-red; the tops, turned away, keep a faint lining where the light
// comes through their thin edge. No billow is shaded as a ball: the light
// is the sun's, not each billow's own.

// Towards the sun, on the picture: down and a little left (a unit vector).
constexpr double kSunX = -0.45, kSunY = 0.893;

// The outline's outward direction at a point (inside, towards the nearest
// edge).
struct Direction {
    double x = 0, y = 0;
};
Direction Outwards(double x, double y) {
    const double e = 0.5;
    double gx = (Outline(x + e * kPixelAspect, y) - Outline(x - e * kPixelAspect, y)) / (2 * e);
    double gy = (Outline(x, y + e) - Outline(x, y - e)) / (2 * e);
    double length = std::hypot(gx, gy);
    return length < 1e-9 ? Direction{} : Direction{gx / length, gy / length};
}

// How squarely the nearest edge faces the sun: 1 square on, 0 away.
double RimFacing(double x, double y) {
    Direction out = Outwards(x, y);
    return Clamp01(out.x * kSunX + out.y * kSunY);
}

// How many rows the underside takes to dissolve into the sky.
constexpr double kDissolveRows = 2.5;

// How solid the cloud is at a point: 1 inside, thinning to 0 over the
// last rows of the underside's edges that face down. Each column ends a little
// higher or lower than its neighbours, so the dither makes no even net.
double Solidity(double x, double y) {
    Direction out = Outwards(x, y);
    // Only the underside dissolves, not the edge of a billow over a notch.
    double down = SmoothStep(0.35, 0.8, out.y) *
                  SmoothStep(Underside(x) - 6.0, Underside(x) - 3.5, y);
    int column = static_cast<int>(std::floor(x));
    double ragged = 0.8 * ((Hash(column, 0, 43) & 0xff) / 255.0 - 0.5);
    double thin = Clamp01(-Outline(x, y) / kDissolveRows + ragged);
    return 1.0 - down * (1.0 - thin);
}

// The lower billows stand in front of the higher ones: where one's lower
// edge crosses the cloud behind it, that edge glows, faintly, as the
// outline does, so that the billows stay apart without a ball's shading.
double BillowEdgeGlow(double x, double y, double depth) {
    double glow = 0;
    for (const Billow& billow : kBillows) {
        double inside = -(ToBillow(billow, x, y) + Swell(x, y));
        if (inside <= 0 || inside > depth - 0.8)
            continue;
        // Only an edge with a higher billow, one further back, just below it.
        bool over_one_behind = std::any_of(kBillows.begin(), kBillows.end(), [&](const Billow& b) {
            return b.y < billow.y && ToBillow(b, x, y + inside + 1.0) < 0;
        });
        if (!over_one_behind)
            continue;
        double below = SmoothStep(billow.y, billow.y + billow.radius, y);
        glow = std::max(glow, below * std::exp(-inside / 1.2));
    }
    return glow;
}

// 0 (the darkest red of the ramp) to 1 (its palest).
double BrightnessAt(double x, double y) {
    const double depth = -Outline(x, y);  // rows in from the outline
    // The body: orange, climbing to gold towards the lit underside.
    double above_base = std::max(0.0, Underside(x) - y);
    double b = 0.39 + 0.40 * std::exp(-above_base / 8.0);
    // Vapour, not a solid: a slow, faint unevenness.
    b += 0.08 * (FractalNoise(x / 12.0, y / 4.0, 0.0, 53, 2) - 0.5);
    // The sun through the thin edge, brightest where the edge faces it.
    double facing = SmoothStep(0.0, 0.85, RimFacing(x, y));
    double rim = 0.22 + 0.78 * facing;
    b += rim * (0.6 * std::exp(-depth / 1.5) + 0.3 * std::exp(-depth / 4.5));
    b += 0.2 * BillowEdgeGlow(x, y, depth);
    return b;
}

// Each pixel looked at through a grid of points.
constexpr int kLooks = 4;

struct Look {
    double coverage = 0;    // share of the pixel the cloud covers
    double brightness = 0;  // mean over the covered points
};

Look LookAt(int x, int y) {
    Look look;
    double sum = 0;
    for (int j = 0; j < kLooks; ++j) {
        for (int i = 0; i < kLooks; ++i) {
            double px = x + (i + 0.5) / kLooks, py = y + (j + 0.5) / kLooks;
            if (Outline(px, py) >= 0)
                continue;
            look.coverage += 1.0 / (kLooks * kLooks);
            sum += BrightnessAt(px, py);
        }
    }
    if (look.coverage > 0)
        look.brightness = sum / (look.coverage * kLooks * kLooks);
    return look;
}

// The ramp's steps are fine, but a slow gradient still shows them as bands:
// the ordered dither breaks each step into the next, only in a narrow
// seam where one step gives way to the next, so that between the seams
// the cloud lies in flat, clean colour instead of grain. On the outermost
// pixels, where the light changes fast, no dither: a clean edge.
int CloudColour(double brightness, bool edge, int x, int y) {
    constexpr int kSteps = kCloudLast - kCloudFirst + 1;
    const double seam = edge ? 0.2 : 0.45;  // the share of each step that is dithered
    double v = Clamp01(brightness) * (kSteps - 1);
    double whole = std::floor(v);
    double across = Clamp01((v - whole - 0.5) / seam + 0.5);
    return kCloudFirst + DitherStep(whole + across, kSteps, x, y);
}

// A speck of the darkest reds that the dither left enclosed by brighter
// cloud reads as a hole: it takes the next step up, which looks the same.
void FillDarkSpecks(Canvas& canvas) {
    std::vector<int> label(canvas.pixels.size(), -1);
    for (int y = 0; y < kBandHeight; ++y) {
        for (int x = 0; x < kHalf; ++x) {
            if (label[static_cast<size_t>(y * canvas.width + x)] >= 0 ||
                !InDarkestCloudQuarter(canvas.At(x, y)))
                continue;
            std::vector<std::pair<int, int>> open{{x, y}}, patch;
            label[static_cast<size_t>(y * canvas.width + x)] = 1;
            bool reaches_the_dark = false;
            while (!open.empty()) {
                auto [px, py] = open.back();
                open.pop_back();
                patch.push_back({px, py});
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = px + dx, ny = py + dy;
                        bool outside = nx < 0 || ny < 0 || nx >= kHalf || ny >= kBandHeight;
                        if (outside || canvas.At(nx, ny) == 0) {
                            reaches_the_dark |= std::abs(dx) + std::abs(dy) == 1;
                            continue;
                        }
                        size_t at = static_cast<size_t>(ny * canvas.width + nx);
                        if (label[at] < 0 && InDarkestCloudQuarter(canvas.At(nx, ny))) {
                            label[at] = 1;
                            open.push_back({nx, ny});
                        }
                    }
                }
            }
            if (!reaches_the_dark)
                for (auto [px, py] : patch)
                    canvas.At(px, py) = static_cast<uint8_t>(kCloudFirst + kDarkestCloudQuarter);
        }
    }
}

bool IsSky(const Canvas& canvas, int x, int y) {
    return x < 0 || y < 0 || x >= kHalf || y >= kBandHeight || canvas.At(x, y) == 0;
}

bool BordersTheSky(const Canvas& canvas, int x, int y) {
    return IsSky(canvas, x - 1, y) || IsSky(canvas, x + 1, y) || IsSky(canvas, x, y - 1) ||
           IsSky(canvas, x, y + 1);
}

// Specks of the dissolve that the dither left with no way back to the
// cloud are dust, not cloud: the sky takes all but the cloud itself, the
// largest piece.
void SweepDust(Canvas& canvas) {
    std::vector<int> piece(canvas.pixels.size(), -1);
    std::vector<int> sizes;
    for (int y = 0; y < kBandHeight; ++y) {
        for (int x = 0; x < kHalf; ++x) {
            if (IsSky(canvas, x, y) || piece[static_cast<size_t>(y * canvas.width + x)] >= 0)
                continue;
            int label = static_cast<int>(sizes.size());
            sizes.push_back(0);
            std::vector<std::pair<int, int>> open{{x, y}};
            piece[static_cast<size_t>(y * canvas.width + x)] = label;
            while (!open.empty()) {
                auto [px, py] = open.back();
                open.pop_back();
                ++sizes.back();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = px + dx, ny = py + dy;
                        if (IsSky(canvas, nx, ny))
                            continue;
                        size_t at = static_cast<size_t>(ny * canvas.width + nx);
                        if (piece[at] < 0) {
                            piece[at] = label;
                            open.push_back({nx, ny});
                        }
                    }
                }
            }
        }
    }
    int cloud = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    for (int y = 0; y < kBandHeight; ++y)
        for (int x = 0; x < kHalf; ++x)
            if (piece[static_cast<size_t>(y * canvas.width + x)] != cloud)
                canvas.At(x, y) = 0;
}

// White is the sun itself showing past the edge: a handful of sparks, each
// on a pale rim pixel that touches the sky where the rim faces the sun
// most squarely, none two within kSparkSpacing pixels of each other.
constexpr int kSparks = 3;
constexpr int kSparkSpacing = 30;

void PlaceSparks(Canvas& canvas) {
    struct Candidate {
        double facing;
        int x, y;
    };
    std::vector<Candidate> candidates;
    for (int y = 0; y < kBandHeight; ++y)
        for (int x = 0; x < kHalf; ++x)
            if (canvas.At(x, y) >= kCloudLast - 2 && BordersTheSky(canvas, x, y))
                candidates.push_back({RimFacing(x + 0.5, y + 0.5), x, y});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.facing > b.facing; });
    std::vector<Candidate> placed;
    for (const Candidate& c : candidates) {
        if (static_cast<int>(placed.size()) == kSparks)
            break;
        bool apart = std::all_of(placed.begin(), placed.end(), [&](const Candidate& p) {
            return std::abs(p.x - c.x) + std::abs(p.y - c.y) >= kSparkSpacing;
        });
        if (apart)
            placed.push_back(c);
    }
    for (const Candidate& c : placed)
        canvas.At(c.x, c.y) = kCloudWhite;
}

void DrawOneCloud(Canvas& canvas) {
    // Rows 0 and 1 and the first and last columns stay black: the band
    // joins its neighbours there.
    for (int y = 2; y < kBandHeight; ++y) {
        for (int x = 1; x < kHalf - 1; ++x) {
            Look look = LookAt(x, y);
            // Through the dissolve the cloud thins out in the ordered
            // pattern, keeping its light: the underside glows to its end.
            double cx = x + 0.5, cy = y + 0.5;
            if (look.coverage < 0.25 || Solidity(cx, cy) < BayerThreshold(x, y))
                continue;
            bool edge = -Outline(cx, cy) < 1.2;
            canvas.At(x, y) = static_cast<uint8_t>(CloudColour(look.brightness, edge, x, y));
        }
    }
    SweepDust(canvas);
    FillDarkSpecks(canvas);
    PlaceSparks(canvas);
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
