// The title picture: a shaded red disc holding a black disc with a yellow
// three-bladed emblem, and the two title words in chiselled grey above and
// below it.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "artwork.h"
#include "lettering.h"

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Geometry, in pixel units (pixel x covers [x, x+1)). Radii are counted in
// rows: across, every shape is kPixelAspect times wider, so that the 4:3
// display shows it round.
constexpr double kCentreX = kTitleWidth / 2.0;
constexpr double kCentreY = kTitleHeight / 2.0;
constexpr double kDiscRadius = 94.0;    // the red disc, 188 rows tall
constexpr double kInnerRadius = 57.0;   // the black disc
constexpr double kEmblemRadius = 43.0;  // the blades' tips

// Offset from the centre in rows, as the display shows it.
Vec2 RoundOffset(double px, double py) {
    return {(px - kCentreX) / kPixelAspect, py - kCentreY};
}

double RoundDistance(double px, double py) {
    Vec2 d = RoundOffset(px, py);
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Where a canvas's pixels lie on the title, in the title's pixel units:
// pixel (x, y) covers columns left + x * column to left + (x + 1) * column,
// and rows likewise. The title's own canvas is the title one to one; an
// icon's pixels are square, each kPixelAspect times as many columns wide as
// rows tall.
struct Grid {
    double left = 0, top = 0, column = 1, row = 1;
    double X(double x) const { return left + x * column; }
    double Y(double y) const { return top + y * row; }
};

// Fraction of an n x n grid of sample points inside the pixel that satisfy
// `inside`: a simple, exact-to-the-sample coverage for anti-aliasing.
double Coverage(const Grid& grid, int x, int y, int n,
                const std::function<bool(double, double)>& inside) {
    int hits = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (inside(grid.X(x + (i + 0.5) / n), grid.Y(y + (j + 0.5) / n)))
                ++hits;
    return static_cast<double>(hits) / (n * n);
}

bool InsideRound(double px, double py, double radius) {
    return RoundDistance(px, py) <= radius;
}

// ---- The red disc ----------------------------------------------------------

// Brightness 0..1 of the red disc at a point. The disc is lit as a sphere
// from the upper left, blended with a rounded ring profile so the band of red
// left visible around the black disc reads as a raised, polished rim.
double DiscBrightness(double px, double py) {
    Vec2 offset = RoundOffset(px, py);
    double dx = offset.x / kDiscRadius, dy = offset.y / kDiscRadius;
    double r = std::sqrt(dx * dx + dy * dy);
    double ux = (r > 1e-9) ? dx / r : 0, uy = (r > 1e-9) ? dy / r : 0;

    // Sphere normal.
    double sz = std::sqrt(std::max(0.0, 1.0 - r * r));
    // Ring profile: a half tube between the black disc and the outer edge.
    double inner = kInnerRadius / kDiscRadius;
    double tube_centre = (inner + 1.0) * 0.5, tube_radius = (1.0 - inner) * 0.5;
    double s = std::clamp((r - tube_centre) / tube_radius, -1.0, 1.0);
    double tz = std::sqrt(std::max(0.0, 1.0 - s * s));

    double nx = 0.55 * dx + 0.45 * s * ux;
    double ny = 0.55 * dy + 0.45 * s * uy;
    double nz = 0.55 * sz + 0.45 * tz;
    double n_len = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= n_len, ny /= n_len, nz /= n_len;

    // Light from the upper left and in front.
    const double lx = -0.48, ly = -0.62, lz = 0.62;
    double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    // A soft highlight: reflect the light about the normal and compare it
    // with the view direction (0,0,1).
    double rz = 2.0 * (nx * lx + ny * ly + nz * lz) * nz - lz;
    double highlight = std::pow(std::max(0.0, rz), 12.0);
    // Light bounced back from below lifts the shadowed lower-right edge a
    // little, so the disc stays round in its darkest part.
    double bounce = SmoothStep(0.8, 0.98, r) * std::max(0.0, 0.6 * ux + 0.8 * uy);
    return Clamp01(0.06 + 0.78 * diffuse + 0.3 * highlight + 0.16 * bounce);
}

constexpr double kWellWall = 3.0;                         // rows
constexpr double kWellLightX = -0.6, kWellLightY = -0.8;  // the light, from the upper left

// Colour of a red disc pixel that lies (mostly) outside the black disc.
// outer and inner are the pixel's coverage by the red and the black disc.
int RedDiscColour(const Grid& grid, int x, int y, double outer, double inner) {
    double b = DiscBrightness(grid.X(x + 0.5), grid.Y(y + 0.5));
    // The black disc is a well sunk into the red: its wall, a few rows
    // wide, faces inwards, so it is in shade on the side towards the light
    // and lit on the far side, and meets the red's face at a hard edge.
    Vec2 offset = RoundOffset(grid.X(x + 0.5), grid.Y(y + 0.5));
    double r = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    if (r < kInnerRadius + kWellWall * grid.row) {
        double facing = -(offset.x * kWellLightX + offset.y * kWellLightY) / r;  // -1 .. 1
        b = 0.5 + 0.5 * facing;
    }
    // The red darkens as it dips under the black disc, softening that edge.
    b *= 1.0 - 1.4 * inner;
    if (outer < 1.0) {
        // The outermost, partly covered pixels form a dark rim that parts the
        // disc from the clouds without blending into the transparent colour.
        // It stays in the disc's own reds, its darkest where it is darkest:
        // a darker colour of its own would show through them as a dotted
        // seam wherever the rim runs nearly level.
        b *= 0.45 * outer;
    }
    return DiscRedEntry(DitherStep(b * (kDiscRedCount - 1), kDiscRedCount, x, y));
}

// ---- The emblem ------------------------------------------------------------

// Smallest angle difference, in (-pi, pi].
double WrapAngle(double a) {
    while (a > kPi)
        a -= 2 * kPi;
    while (a <= -kPi)
        a += 2 * kPi;
    return a;
}

// Three curved blades around a hub with a small hole, rotationally symmetric
// as the display shows it. Each blade leaves the hub broad, sweeps round as
// it goes out and narrows to a point; its leading edge is fuller than its
// trailing edge, like a sickle. Sizes are fractions of the tip radius.
//
// How far inside the emblem a point lies, in rows (negative outside): the
// nearest of the hole's rim, the tips' circle and the blades' or hub's
// edges, each measured across it.
constexpr double kEmblemJoin = 5.0;  // rows over which blades and hub round into each other

double EmblemMargin(double px, double py) {
    const double tip = kEmblemRadius, hole = 0.08 * tip, hub = 0.27 * tip;
    const double bend = 0.9;              // radians the centre line turns from hub to tip
    const double root = -kPi / 2 + 0.35;  // first blade's direction at the hub
    Vec2 d = RoundOffset(px, py);
    double r = std::sqrt(d.x * d.x + d.y * d.y);
    double solid = hub - r;
    if (r > 0.6 * hub) {
        double angle = std::atan2(d.y, d.x);
        double s = (r - hub * 0.6) / (tip - hub * 0.6);  // 0 near the hub, 1 at the tip
        double width = 0.68 * tip * std::pow(1.0 - s, 0.9) * (0.55 + 1.0 * s);
        double lead = width * (0.45 + 0.25 * s);  // half width on the leading side
        double trail = width - lead;
        for (int k = 0; k < 3; ++k) {
            double centre = root + k * 2 * kPi / 3 + bend * std::pow(s, 1.5);
            double off = WrapAngle(angle - centre) * r;  // arc distance from the centre line
            // Each blade flows into the hub, and into the next blade's
            // root, along a rounded corner rather than a notch.
            solid = SmoothMax(solid, std::min(off + lead, trail - off), kEmblemJoin);
        }
    }
    return std::min({r - hole, tip - r, solid});
}

bool InsideEmblem(double px, double py) {
    return EmblemMargin(px, py) >= 0;
}

// The emblem is bevelled as the lettering is: a dark outline a pixel wide,
// then a bevel two pixels wide, lit from the same upper left, round the
// pulsing yellow face: pale yellow to near white on the edges facing the
// light, dark ochre on those facing away. It stands a little off the black
// disc and casts its own shape as a shadow down and to the right.
constexpr int kEmblemOutline = 1;                 // pixels
constexpr int kEmblemBevel = 2;                   // pixels, inside the outline
constexpr double kLightX = -0.6, kLightY = -0.8;  // the lettering's light
constexpr double kShadowX = 2.5, kShadowY = 2.0;  // pixels: where the shadow falls
constexpr double kShadowFrom = 0.7;  // rows: how thick a part of the emblem casts a shadow
constexpr int kShadowRedRank = 6;    // dark, but a red that shows on black

// The edge nearest a point as the display shows it: how far inside, in
// rows (negative outside), and which way the edge faces there, the way out
// of the emblem.
struct EmblemEdge {
    double distance = 0;
    double out_x = 0, out_y = 0;
};

// On a canvas whose pixels are coarser than the title's (a small icon's),
// the bevel narrows to one pixel, and on the coarsest (48 pixels) goes,
// leaving the face in its outline, and the shadow falls no further than on
// the title, so that the blades keep their yellow face and stay apart.
int BevelPixels(const Grid& grid) {
    return grid.row > 3.0 ? 0 : grid.row > 1.5 ? 1 : kEmblemBevel;
}

double ShadowScale(const Grid& grid) {
    return std::min(grid.row, 1.0);
}

EmblemEdge NearestEdge(double px, double py) {
    // The margin's slope turns it into a distance across the edge, and its
    // direction is the edge's.
    const double e = 0.25;
    double gx =
        (EmblemMargin(px + e * kPixelAspect, py) - EmblemMargin(px - e * kPixelAspect, py)) /
        (2 * e);
    double gy = (EmblemMargin(px, py + e) - EmblemMargin(px, py - e)) / (2 * e);
    double length = std::sqrt(gx * gx + gy * gy);
    EmblemEdge edge;
    if (length < 1e-9)
        return edge;
    edge.distance = EmblemMargin(px, py) / std::max(length, 0.5);
    edge.out_x = -gx / length, edge.out_y = -gy / length;
    return edge;
}

// The emblem's colour at a pixel: the pulsing yellow face; round it the
// bevel, lightest where the edge faces the light and darkest where it faces
// away (so the hole's rim, facing inward, is lit on its far side, as a hole
// drilled through is); the dark outline; and outside, its shadow on the
// black disc, kept within the blades' reach so no tip trails a streak.
//
// `steps_in` counts the pixels from the ground to this one across the
// silhouette (0 outside it, 1 on its edge), so that the outline and the
// bevel step just as the silhouette does, each band as wide all the way
// round.
int EmblemPixel(const Grid& grid, int x, int y, int steps_in) {
    double cx = grid.X(x + 0.5), cy = grid.Y(y + 0.5);
    EmblemEdge edge = NearestEdge(cx, cy);
    if (steps_in == 0) {
        // The shadow is the emblem swept along the light's way, so it meets
        // the outline with no gap of black between; only the blades' body
        // casts it, not the hair-thin tips, which would fork the points.
        double shift = ShadowScale(grid), cast = -1;
        for (double along : {0.4, 0.7, 1.0})
            cast = std::max(
                cast, EmblemMargin(cx - kShadowX * shift * along, cy - kShadowY * shift * along));
        bool shaded = cast >= kShadowFrom && RoundDistance(cx, cy) < kEmblemRadius - 5.0;
        return shaded ? DiscRedEntry(kShadowRedRank) : kOpaqueBlack;
    }
    if (steps_in <= kEmblemOutline)
        return 1;
    const int bevel = BevelPixels(grid);
    if (steps_in > kEmblemOutline + bevel)
        return kEmblemYellow;
    double facing = edge.out_x * kLightX + edge.out_y * kLightY;  // -1 .. 1
    // Across the bevel, from the outline in to the face, it rises towards
    // the light a little more.
    double rise = (steps_in - kEmblemOutline - 0.5) / bevel;
    double lit = facing * (0.8 + 0.4 * rise);
    if (lit > 0.75)
        return kEmblemLightFirst + 2;  // near white
    if (lit > 0.45)
        return kEmblemLightFirst + 1;  // pale yellow
    if (lit > 0.15)
        return kEmblemLightFirst;  // light gold
    if (lit > -0.15)
        return 7;               // the yellow's own shade, side on to the light
    return lit > -0.5 ? 6 : 5;  // ochre, then dark ochre facing away
}

// The emblem's silhouette on the pixels: those it covers at least half of,
// so that its curves step evenly and a tip narrows pixel by pixel instead
// of hanging on to a pixel its centre line happens to cross.
using Mask = std::vector<bool>;

Mask EmblemSilhouette(const Grid& grid, int width, int height) {
    Mask mask(static_cast<size_t>(width * height), false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (RoundDistance(grid.X(x + 0.5), grid.Y(y + 0.5)) < kEmblemRadius + 2.0 * grid.row)
                mask[static_cast<size_t>(y * width + x)] =
                    Coverage(grid, x, y, 4, InsideEmblem) >= 0.5;
    // A pixel held by two neighbours or fewer is a stray at the end of a
    // tip, a spike a pixel wide or a nick in an edge: the ground takes it,
    // until none is left, so each tip ends at least two pixels wide.
    for (bool swept = true; swept;) {
        swept = false;
        for (int y = 1; y < height - 1; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                if (!mask[static_cast<size_t>(y * width + x)])
                    continue;
                int held = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        held += (dx || dy) && mask[static_cast<size_t>((y + dy) * width + x + dx)];
                if (held <= 2) {
                    mask[static_cast<size_t>(y * width + x)] = false;
                    swept = true;
                }
            }
        }
    }
    return mask;
}

// Each pixel's count of steps, side by side, in from the ground: 0 outside
// the silhouette, 1 on its edge.
std::vector<int> StepsIn(const Mask& mask, int width, int height) {
    std::vector<int> steps(mask.size(), 0);
    std::vector<int> ring;
    for (int i = 0; i < width * height; ++i)
        if (mask[static_cast<size_t>(i)])
            steps[static_cast<size_t>(i)] = -1;
    for (int k = 1; k <= kEmblemOutline + kEmblemBevel + 1; ++k) {
        std::vector<int> next;
        for (int y = 1; y < height - 1; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                size_t at = static_cast<size_t>(y * width + x);
                if (steps[at] != -1)
                    continue;
                auto ground = [&](int nx, int ny) {
                    int s = steps[static_cast<size_t>(ny * width + nx)];
                    return s >= 0 && s < k;
                };
                if (ground(x - 1, y) || ground(x + 1, y) || ground(x, y - 1) || ground(x, y + 1))
                    next.push_back(static_cast<int>(at));
            }
        }
        for (int at : next)
            steps[static_cast<size_t>(at)] = k;
    }
    for (int& s : steps)
        s = s < 0 ? kEmblemOutline + kEmblemBevel + 2 : s;
    // Towards a tip the blade grows too thin for its face: there the edge
    // pixels are the point catching the light, in the bevel's colours,
    // rather than an outline closing over nothing, so the point tapers in
    // light instead of ending in a dark spike.
    std::vector<int> tapered = steps;
    for (int y = 2; y < height - 2; ++y) {
        for (int x = 2; x < width - 2; ++x) {
            size_t at = static_cast<size_t>(y * width + x);
            if (steps[at] != kEmblemOutline)
                continue;
            bool by_face = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    by_face = by_face || steps[static_cast<size_t>((y + dy) * width + x + dx)] >
                                             kEmblemOutline + 1;
            if (!by_face)
                tapered[at] = kEmblemOutline + 1;
        }
    }
    return tapered;
}

void DrawDiscs(Canvas& canvas, const Grid& grid) {
    const std::vector<int> emblem =
        StepsIn(EmblemSilhouette(grid, canvas.width, canvas.height), canvas.width, canvas.height);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            double r = RoundDistance(grid.X(x + 0.5), grid.Y(y + 0.5));
            if (r > kDiscRadius + grid.row)
                continue;
            double outer = Coverage(grid, x, y, 4, [](double px, double py) {
                return InsideRound(px, py, kDiscRadius);
            });
            if (outer < 0.5)
                continue;  // stays transparent
            double inner = 0;
            if (r < kInnerRadius + grid.row)
                inner = Coverage(grid, x, y, 4, [](double px, double py) {
                    return InsideRound(px, py, kInnerRadius);
                });
            if (inner >= 0.5) {
                canvas.At(x, y) = static_cast<uint8_t>(
                    EmblemPixel(grid, x, y, emblem[static_cast<size_t>(y * canvas.width + x)]));
            } else {
                canvas.At(x, y) = static_cast<uint8_t>(RedDiscColour(grid, x, y, outer, inner));
            }
        }
    }
}

// ---- The lettering ---------------------------------------------------------

// The letters stand out of the picture towards the lower right by this much.
constexpr double kDepthX = 0.55, kDepthY = 0.83, kDepth = 3.5;
constexpr double kOutlineWidth = 1.7;
constexpr double kBevel = 3.2;

// Grey level (7..48) of the front face of a letter. The face is chiselled:
// a bevel whose facets catch the light from the top left, round a flat
// centre shaded like polished metal, bright above and darker below a
// horizon line at mid height.
double FaceLevel(const Word& word, Vec2 p, double d) {
    const double h = 0.5;
    double gx = (WordDistance(word, {p.x + h, p.y}) - WordDistance(word, {p.x - h, p.y})) / (2 * h);
    double gy = (WordDistance(word, {p.x, p.y + h}) - WordDistance(word, {p.x, p.y - h})) / (2 * h);
    double g_len = std::sqrt(gx * gx + gy * gy);
    if (g_len > 1e-6)
        gx /= g_len, gy /= g_len;

    double v = Clamp01((p.y - word.top) / word.height);
    double flat = (v < 0.5) ? 46.0 - 18.0 * (v / 0.5) : 17.0 + 12.0 * ((v - 0.5) / 0.5);

    // Outward normal (gx, gy) facing the light (-0.6, -0.8) makes a bright facet.
    double facing = -(0.6 * gx + 0.8 * gy);
    double facet = 30.0 + 18.0 * facing;

    double depth = -d;
    double t = SmoothStep(kBevel - 0.6, kBevel + 0.6, depth);
    double level = facet * (1 - t) + flat * t;
    // Anti-alias the face against the dark outline (never against colour 0).
    double edge = Clamp01(0.5 + depth);
    return 7.0 + (level - 7.0) * edge;
}

// Grey level of the extruded side, k pixels behind the face: dark, and
// darker the deeper it lies.
double SideLevel(double k) {
    return 20.0 - 2.4 * k;
}

int GreyColour(double level, int x, int y) {
    // Dither between whole levels; anything below 11 falls to the outline grey.
    int step = DitherStep(level - 11.0, 38, x, y) + 11;
    if (level < 9.0)
        return kOutlineGrey;
    return GreyEntry(step);
}

void DrawWord(Canvas& canvas, const Word& word) {
    int y0 = static_cast<int>(word.top) - 4, y1 = static_cast<int>(word.top + word.height) + 7;
    int x0 = static_cast<int>(word.left) - 4, x1 = static_cast<int>(word.right) + 7;
    for (int y = std::max(0, y0); y < std::min(canvas.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(canvas.width, x1); ++x) {
            Vec2 p{x + 0.5, y + 0.5};
            double d = WordDistance(word, p);
            if (d < 0) {
                canvas.At(x, y) = static_cast<uint8_t>(GreyColour(FaceLevel(word, p, d), x, y));
                continue;
            }
            // Behind the face: find the shallowest depth at which the face,
            // pushed back along the depth direction, covers this pixel.
            double nearest = d, side_depth = -1;
            for (double k = 0.5; k <= kDepth + 1e-9; k += 0.5) {
                double dk = WordDistance(word, {p.x - k * kDepthX, p.y - k * kDepthY});
                if (dk < 0 && side_depth < 0)
                    side_depth = k;
                nearest = std::min(nearest, dk);
            }
            if (side_depth > 0) {
                canvas.At(x, y) = static_cast<uint8_t>(GreyColour(SideLevel(side_depth), x, y));
            } else if (nearest < kOutlineWidth) {
                canvas.At(x, y) = kOutlineGrey;
            }
        }
    }
}

// A word laid out across the middle of the picture, its extrusion included.
Word CentredWord(const std::string& text, const LetterStyle& style, double gap, double top) {
    Word word = LayOutWord(text, style, gap, 0, top);
    double shown = word.right - word.left + kDepth * kDepthX;
    return LayOutWord(text, style, gap, kCentreX - shown / 2, top);
}

// The two words stand above and below the emblem, clear of its blades, so
// that all three show whole.
void DrawLettering(Canvas& canvas) {
    const LetterStyle style{39.5, 35.0, 11.0, 8.0};
    const double gap = 5.0, clearance = 3.0;
    const double above = kCentreY - kEmblemRadius - clearance;  // DUSK's lowest pixel
    const double below = kCentreY + kEmblemRadius + clearance;  // HORIZON's highest
    Word dusk =
        CentredWord("DUSK", style, gap, above - kOutlineWidth - kDepth * kDepthY - style.height);
    Word horizon = CentredWord("HORIZON", style, gap, below + kOutlineWidth);
    DrawWord(canvas, dusk);
    DrawWord(canvas, horizon);
}

// Colour 0 is transparent: a single pixel of it walled in where a letter's
// outline meets the disc would let the clouds blink through. It takes the
// colour most of its neighbours have.
void PlugPinholes(Canvas& canvas) {
    for (int y = 1; y < canvas.height - 1; ++y) {
        for (int x = 1; x < canvas.width - 1; ++x) {
            std::array<uint8_t, 4> around = {canvas.At(x - 1, y), canvas.At(x + 1, y),
                                             canvas.At(x, y - 1), canvas.At(x, y + 1)};
            if (canvas.At(x, y) != 0 ||
                std::any_of(around.begin(), around.end(), [](uint8_t c) { return c == 0; }))
                continue;
            canvas.At(x, y) =
                *std::max_element(around.begin(), around.end(), [&](uint8_t a, uint8_t b) {
                    return std::count(around.begin(), around.end(), a) <
                           std::count(around.begin(), around.end(), b);
                });
        }
    }
}

}  // namespace

Canvas DrawTitle() {
    Canvas canvas(kTitleWidth, kTitleHeight);
    DrawDiscs(canvas, Grid{});
    DrawLettering(canvas);
    PlugPinholes(canvas);
    return canvas;
}

Canvas DrawDiscAlone(int size, double share) {
    // Square pixels, each this many title rows tall, the disc `share` of
    // the canvas across, in its middle.
    const double row = 2 * kDiscRadius / (share * size);
    const double column = row * kPixelAspect;
    const Grid grid{kCentreX - column * size / 2, kCentreY - row * size / 2, column, row};
    Canvas canvas(size, size);
    DrawDiscs(canvas, grid);
    return canvas;
}

}  // namespace art
