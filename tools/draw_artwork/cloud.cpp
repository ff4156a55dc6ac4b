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

// One dome: x in pixels, the rest in rows. A dome flares below its
// middle, widening by `flare` of its radius towards its foot, so that its
// outline is one round arc spreading into the body, not a ball set on it.
struct Dome {
    double x, y, radius, flare = 0;
};

// The cloud spans columns 14 to 150 and rows 5 to its underside.
constexpr double kBase = 45.5;  // where the domes' feet meet the body, in rows
constexpr double kTop = 7.0;
constexpr double kHeight = kBase - kTop;

// Placed along the cloud's width, sized by its height: the main dome at
// 40% of the way across, the second at 65%, the shoulder at 15%, the tail
// low at the right end.
constexpr Dome kMainDome = {68.0, kTop + 0.45 * kHeight, 0.45 * kHeight, 0.35};
constexpr Dome kSecondDome = {102.0, 13.0 + 0.30 * kHeight, 0.30 * kHeight, 0.2};
constexpr Dome kShoulder = {34.0, 24.0 + 0.22 * kHeight, 0.22 * kHeight};
constexpr Dome kTail = {130.0, 37.0, 7.0};
constexpr std::array<Dome, 4> kDomes = {{kMainDome, kSecondDome, kShoulder, kTail}};

// The long body beneath the domes: a rounded slab from end to end.
constexpr double kBodyLeft = 20, kBodyRight = 142;  // pixels: its ends' centres
constexpr double kBodyY = 40.5, kBodyRadius = 7.5;  // rows

constexpr double kMelt = 6.0;  // how far the outlines of neighbours flow into each other

// Distance in rows from a point to a dome's centre, and to the body's axis.
double FromDome(const Dome& dome, double x, double y) {
    double dx = ToRows(x - dome.x), dy = y - dome.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A dome's radius on row y, flaring towards its foot.
double RadiusAt(const Dome& dome, double y) {
    return dome.radius *
           (1.0 + dome.flare * SmoothStep(dome.y - 0.5 * dome.radius, dome.y + dome.radius, y));
}

// Distance in rows from a point to a dome's round arc: negative inside.
double ToDomeArc(const Dome& dome, double x, double y) {
    return FromDome(dome, x, y) - RadiusAt(dome, y);
}

// Cumulus boils up in billows: along the top of each dome, from its left
// foot over the crest to its right shoulder, stand a few small puffs,
// each a round arc of its own bulging a little past the dome's, so that
// the outline is scalloped and the sun lights every puff's edge.
constexpr double kPi = 3.14159265358979323846;
constexpr double kPuffShare = 0.32;  // a puff's radius, of its dome's
constexpr double kPuffMelt = 1.2;    // rows over which a puff melts into its dome

double ToDomeOutline(const Dome& dome, double x, double y) {
    double d = ToDomeArc(dome, x, y);
    const int puffs = 3 + static_cast<int>(std::lround(dome.radius / 6.0));
    const double first = -kPi * 0.93, last = -kPi * 0.12;
    for (int k = 0; k < puffs; ++k) {
        uint32_t seed = Hash(static_cast<int>(dome.x), k, 41);
        double jitter = (seed & 0xff) / 255.0 - 0.5, size = ((seed >> 8) & 0xff) / 255.0;
        double angle = first + (k + 0.5 + 0.35 * jitter) * (last - first) / puffs;
        double radius = dome.radius * kPuffShare * (0.8 + 0.4 * size);
        double reach = dome.radius - 0.55 * radius;  // its centre, from the dome's
        double px = dome.x + std::cos(angle) * reach * kPixelAspect;
        double py = dome.y + std::sin(angle) * reach;
        double dx = ToRows(x - px), dy = y - py;
        d = SmoothMin(d, std::sqrt(dx * dx + dy * dy) - radius, kPuffMelt);
    }
    return d;
}

double FromBody(double x, double y) {
    double dx = ToRows(x - std::clamp(x, kBodyLeft, kBodyRight)), dy = y - kBodyY;
    return std::sqrt(dx * dx + dy * dy);
}

// How high a point stands in the cloud: 0 at the base, 1 at the top.
double Highness(double y) {
    return SmoothStep(kBase, kTop, y);
}

// No cloud is a row of perfect circles: the outline swells and dips a
// little, slowly, as billows do, above the underside. In rows, outwards.
double Swell(double x, double y) {
    double billow = FractalNoise(x / 9.0, y / 6.0, 0.0, 29, 3) - 0.5;
    return (1.5 + 1.5 * Highness(y)) * billow * SmoothStep(kBase, kBase - 8.0, y);
}

// The underside is no straight line either: it hangs in a few shallow,
// rounded lobes of their own widths and depths, with a notch where two
// meet. Each lobe: its middle and half width in pixels, how far it hangs
// below kUndersideTop, in rows.
struct Lobe {
    double x, half_width, depth;
};
constexpr double kUndersideTop = 38.5;
constexpr std::array<Lobe, 6> kLobes = {
    {{25, 12, 5.0}, {47, 13, 8.0}, {73, 15, 9.5}, {100, 13, 6.5}, {123, 12, 8.0}, {142, 9, 4.0}}};

// The underside's row at a column.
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
    double d = FromBody(x, y) - kBodyRadius;
    for (const Dome& dome : kDomes)
        d = SmoothMin(d, ToDomeOutline(dome, x, y), kMelt);
    return SmoothMax(d + Swell(x, y), y - Underside(x), 1.0);
}

// ---- The light -------------------------------------------------------------
//
// The sun has all but set, low on the left and behind the cloud, below its
// base: it lights the cloud from underneath and shines through its thin
// edges rather than on its face. So each dome is a darker body, and its
// edges turned to the sun, the left flanks and the underside, glow, pale
// yellow at the very edge and gold a pixel in, the glow bleeding a few
// pixels into the body; white only in a few sparks where the outermost edge
// faces the sun square on. The tops, turned away from it, are the darkest.
// The body's shading follows each dome: lighter on the side it turns to the
// sun, darker where it is thickest, the reds climbing towards the lit
// underside, which dissolves into the sky.

// Towards the sun, on the picture: left and down (a unit vector).
constexpr double kSunX = -0.9, kSunY = 0.44;

// How many rows above the underside it starts to dissolve into the sky.
constexpr double kDissolveRows = 3.5;

// The domes stand in front of one another, the lower nearer the viewer:
// the dome in front at a point is the lowest whose own outline holds it,
// none where only the body or the melt between domes is.
const Dome* FrontDome(double x, double y) {
    const Dome* front = nullptr;
    for (const Dome& dome : kDomes)
        if (ToDomeOutline(dome, x, y) + Swell(x, y) < 0 && (!front || dome.y > front->y))
            front = &dome;
    return front;
}

// The cloud's outline turned towards the sun at a point: 1 where it faces
// the sun square on, 0 where it faces away.
double RimFacing(double x, double y) {
    const double e = 0.5;
    double gx = (Outline(x + e * kPixelAspect, y) - Outline(x - e * kPixelAspect, y)) / (2 * e);
    double gy = (Outline(x, y + e) - Outline(x, y - e)) / (2 * e);
    double length = std::sqrt(gx * gx + gy * gy);
    if (length < 1e-9)
        return 0;
    return Clamp01((gx * kSunX + gy * kSunY) / length);
}

// The same for a dome's own edge, where it stands in front of the cloud
// behind it.
double DomeFacing(const Dome& dome, double x, double y) {
    double dx = ToRows(x - dome.x), dy = y - dome.y;
    double length = std::hypot(dx, dy);
    return length < 1e-9 ? 0 : Clamp01((dx * kSunX + dy * kSunY) / length);
}

// How much cloud stands between the sun and the eye at a point, 0 at an
// edge to 1 at the middle of a dome (or of the body, where no dome is).
double Thickness(const Dome* front, double x, double y) {
    if (front) {
        double r = FromDome(*front, x, y) / RadiusAt(*front, y);
        return std::sqrt(Clamp01(1.0 - r * r));
    }
    double r = FromBody(x, y) / kBodyRadius;
    return std::sqrt(Clamp01(1.0 - r * r));
}

// How solid the cloud is at a point: 1 above the underside's last few
// rows, thinning to 0 at the underside. Each column ends a little higher
// or lower than its neighbours, so the dither makes no even net.
double Solidity(double x, double y) {
    int column = static_cast<int>(std::floor(x));
    double ragged = 0.45 * ((Hash(column, 0, 43) & 0xff) / 255.0 - 0.5);
    return Clamp01((Underside(x) - y) / kDissolveRows + ragged);
}

struct Light {
    double brightness = 0;  // 0 (the darkest red of the ramp) to 1 (its palest)
};

Light LightAt(double x, double y) {
    const double depth = -Outline(x, y);  // rows in from the outline
    const Dome* front = FrontDome(x, y);
    // The body: the ramp's reds, darkest at the top, turned away from the
    // sun, climbing towards the lit underside; on each dome lighter on the
    // side it turns to the sun and darker where it is thickest, so each
    // dome shows its own round shape.
    double high = Highness(y);
    double turned = front ? DomeFacing(*front, x, y) : 0.5;
    double b = 0.25 + 0.09 * (1.0 - high) + 0.06 * turned - 0.05 * Thickness(front, x, y);
    // The glow where the sun comes through the cloud's thin edge: at the
    // outline, and, fainter, where a dome's own edge stands in front of the
    // cloud behind it.
    // How the edge faces the sun: right at it, as the outline there faces;
    // further in, where the outline's direction turns from one puff to the
    // next, as the dome faces, so that the glow bleeds in smoothly.
    double facing = RimFacing(x, y);
    double inwards = SmoothStep(0.5, 2.5, depth);
    double bleed_facing = front ? DomeFacing(*front, x, y) : facing;
    facing = facing * (1.0 - inwards) + bleed_facing * inwards;
    // Every thin edge lets a little through, the far ones too, so that
    // no dome's outline is lost in the dark.
    double rim = std::max(SmoothStep(0.1, 0.7, facing), 0.2);
    double glow = rim * (0.75 * std::exp(-depth / 2.2) + 0.25 * std::exp(-depth / 4.5));
    if (front) {
        double inside = -(ToDomeOutline(*front, x, y) + Swell(x, y));
        if (inside < depth - 0.3) {
            double own = SmoothStep(0.1, 0.8, DomeFacing(*front, x, y));
            glow = std::max(
                glow, 0.6 * own * (0.6 * std::exp(-inside / 1.0) + 0.4 * std::exp(-inside / 3.0)));
        }
    }
    b += 0.85 * glow;
    return Light{b};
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
            Light light = LightAt(px, py);
            sum += light.brightness;
        }
    }
    if (look.coverage > 0)
        look.brightness = sum / (look.coverage * kLooks * kLooks);
    return look;
}

// The ramp's steps are fine, but a slow gradient still shows them as bands:
// the ordered dither breaks each step into the next, only in a narrow
// seam where one step gives way to the next, so that between the seams
// the cloud lies in flat, clean colour instead of grain.
int CloudColour(double brightness, int x, int y) {
    constexpr int kSteps = kCloudLast - kCloudFirst + 1;
    constexpr double kSeam = 0.45;  // the share of each step that is dithered
    double v = Clamp01(brightness) * (kSteps - 1);
    double whole = std::floor(v);
    double across = Clamp01((v - whole - 0.5) / kSeam + 0.5);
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
constexpr int kSparks = 6;
constexpr int kSparkSpacing = 12;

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
            // pattern, darkening as it goes.
            double solid = Solidity(x + 0.5, y + 0.5);
            if (look.coverage < 0.25 || solid < BayerThreshold(x, y))
                continue;
            // The very edge is where the sun shows through the most: a
            // partly covered pixel keeps its light.
            double b = look.brightness * (0.6 + 0.4 * solid);
            canvas.At(x, y) = static_cast<uint8_t>(CloudColour(b, x, y));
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
