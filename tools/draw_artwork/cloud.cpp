// The cloud band: a long, low layer of sunset cloud, lit from below by the
// sun that has just set behind it, drawn once and repeated in both halves
// of the band.
//
// The layer is a few long cells stretched sideways by the wind aloft, as
// stratocumulus at dusk is: a back row standing a little higher, a front
// row lower down that hides the back row's underside in places, and thin
// wisps trailing off the ends. The sun is below the horizon, behind the
// cloud and a little to the left, so the cloud is a dark silhouette, its
// tops melting into the night, each cell's underside a bright gold rim
// whose glow bleeds a few rows up through the oranges and fades out.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "artwork.h"

namespace art {

namespace {

constexpr int kHalf = kBandWidth / 2;  // 160: one layer per half

// One cell of the layer: its base line at row `base`, its middle at
// column x, reaching `left` and `right` pixels to either side (the
// wind draws the right end out further), rising `top` rows above the base
// and hanging `bottom` rows below it in the middle, less towards its ends.
// `seed` makes its tops' lumps its own.
struct Cell {
    double x, base, left, right, top, bottom;
    uint32_t seed;
};

// Back row first: the front row, lower down, stands in front of it.
constexpr std::array<Cell, 9> kCells = {{
    {45, 27.0, 30, 20, 10.0, 2.0, 11},  // back row: a long cell on the left,
    {90, 24.0, 26, 32, 12.0, 2.4, 12},  // the highest, widest mass,
    {131, 29.0, 16, 22, 7.0, 1.6, 13},  // a lower one on the right
    {12, 32.0, 9, 13, 2.0, 0.8, 14},    // a wisp off the left end
    {30, 33.0, 21, 18, 6.5, 1.6, 15},   // front row
    {68, 32.5, 20, 28, 7.5, 2.0, 16},
    {114, 35.0, 17, 24, 5.5, 1.5, 17},
    {145, 38.0, 10, 12, 2.0, 0.8, 18},  // the tail, trailing off
    {92, 39.5, 12, 18, 1.6, 0.9, 19},   // a thin streak under the front row
}};

// How much of a cell's height stands at a point along it: 1 in the
// middle, tapering to 0 at its ends, softly, so the ends draw out thin.
double Profile(const Cell& cell, double x) {
    double across = x < cell.x ? (cell.x - x) / cell.left : (x - cell.x) / cell.right;
    return across >= 1 ? 0 : std::pow(1.0 - across * across, 0.85);
}

// The tops are soft lobes side by side, each rounded, of a height and a
// width of its own, with a dip between neighbours; the underside is
// flatter, wavering a row or two along its length.
constexpr double kLobeSpacing = 14.0;  // pixels from one lobe to the next

double Crest(const Cell& cell, double x) {
    auto share = [&](int k, int which) {
        return Hash(k, which, cell.seed) / 4294967296.0;  // in [0, 1)
    };
    double crest = 0;
    int nearest = static_cast<int>(std::floor((x - cell.x) / kLobeSpacing));
    for (int k = nearest - 2; k <= nearest + 2; ++k) {
        double middle = cell.x + (k + 0.5 * share(k, 0)) * kLobeSpacing;
        double half_width = kLobeSpacing * (0.7 + 0.5 * share(k, 1));
        double height = 0.5 + 0.5 * share(k, 2);
        double across = (x - middle) / half_width;
        if (std::abs(across) < 1)
            crest = std::max(crest, height * std::sqrt(1.0 - across * across));
    }
    return crest;
}

double TopRow(const Cell& cell, double x) {
    return cell.base - cell.top * std::pow(Profile(cell, x), 0.75) * Crest(cell, x);
}
double BottomRow(const Cell& cell, double x) {
    double waver = 0.4 + 1.2 * FractalNoise(x / 9.0, 3.0, 0.0, cell.seed + 40, 2);
    return cell.base + cell.bottom * Profile(cell, x) * waver;
}

bool InCell(const Cell& cell, double x, double y) {
    return Profile(cell, x) > 0 && y > TopRow(cell, x) && y < BottomRow(cell, x);
}

// The front-most cell at a point, or none.
const Cell* CellAt(double x, double y) {
    const Cell* found = nullptr;
    for (const Cell& cell : kCells)
        if (InCell(cell, x, y))
            found = &cell;
    return found;
}

// ---- The light -------------------------------------------------------------
//
// Entries of the ramp, as levels: the dark body, the tops' last pixels on
// the night, and the rim.
constexpr double kBodyHigh = 18.0, kBodyLow = 25.0;  // top and bottom of the body
constexpr double kTopMelt = 4.0;                     // how much darker the top edge is
constexpr double kRim = 48.0;                        // the underside at its hottest

// How hot the sun shines under the cloud along its length: hotter and
// cooler by turns as the cloud there is thinner or thicker, and hottest
// towards the left, where the sun is.
double Heat(double x) {
    double thin = FractalNoise(x / 5.0, 7.0, 0.0, 71, 2);
    return 0.78 + 0.12 * (1.0 - x / kHalf) + 0.16 * thin;
}

// The ramp's level at a point of a cell: the body dark, darker towards its
// top and darkest on the top edge where it melts into the night; the
// underside's rim bright, its glow bleeding up through the oranges and
// fading out a few rows in.
double LevelAt(const Cell& cell, double x, double y) {
    double top = TopRow(cell, x), bottom = BottomRow(cell, x);
    // Rows from the top edge, and from the underside's last row.
    double down = y - top, up = std::max(0.0, bottom - y - 0.6);
    double height = std::max(1.0, bottom - top);
    double body = kBodyHigh + (kBodyLow - kBodyHigh) * Clamp01(down / height);
    body -= kTopMelt * std::exp(-down / 1.1);
    double glow = Heat(x) * (0.8 * std::exp(-up / 1.3) + 0.2 * std::exp(-up / 3.5));
    return body + (kRim - body) * glow;
}

// The ramp's steps are fine, but a slow gradient still shows them as
// bands: the ordered dither breaks each step into the next in a seam
// where one gives way to the next, flat colour between.
int CloudColour(double level, int x, int y) {
    constexpr int kSteps = kCloudLast - kCloudFirst + 1;
    constexpr double kSeam = 0.5;  // the share of each step that is dithered
    double v = std::clamp(level - kCloudFirst, 0.0, kSteps - 1.0);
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

// Specks that an outline's taper left loose, with no way back to the
// cloud, are dust, not cloud: the sky takes every piece smaller than
// kSmallestPiece.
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
    for (int y = 0; y < kBandHeight; ++y) {
        for (int x = 0; x < kHalf; ++x) {
            int label = piece[static_cast<size_t>(y * canvas.width + x)];
            if (label >= 0 && sizes[static_cast<size_t>(label)] < kSmallestPiece)
                canvas.At(x, y) = 0;
        }
    }
}

// A pixel of the underside's rim, in its palest colours, with the sky
// below, rim for kRimBesideSpark pixels on either side and as many rows
// of cloud above, not a thin wisp: a spark there is the rim at its
// brightest, not a stray pixel at a tip or hanging loose.
constexpr int kRimBesideSpark = 4;
bool OnTheRim(const Canvas& canvas, int x, int y) {
    auto pale = [&](int px, int py) {
        return !IsSky(canvas, px, py) && canvas.At(px, py) >= kCloudLast - 4;
    };
    if (!pale(x, y) || !IsSky(canvas, x, y + 1))
        return false;
    for (int d = 1; d <= kRimBesideSpark; ++d)
        if (!pale(x - d, y) || !pale(x + d, y) || IsSky(canvas, x, y - d))
            return false;
    return true;
}

// White is the sun itself showing past the rim: a spark or two, where the
// rim is hottest, far apart.
constexpr int kSparks = 2;
constexpr int kSparkSpacing = 40;

void PlaceSparks(Canvas& canvas) {
    struct Candidate {
        double heat;
        int x, y;
    };
    std::vector<Candidate> candidates;
    for (int y = 0; y < kBandHeight; ++y)
        for (int x = 0; x < kHalf; ++x)
            if (OnTheRim(canvas, x, y))
                candidates.push_back({Heat(x + 0.5), x, y});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.heat > b.heat; });
    std::vector<Candidate> placed;
    for (const Candidate& c : candidates) {
        if (static_cast<int>(placed.size()) == kSparks)
            break;
        bool apart = std::all_of(placed.begin(), placed.end(), [&](const Candidate& p) {
            return std::abs(p.x - c.x) >= kSparkSpacing;
        });
        if (apart)
            placed.push_back(c);
    }
    for (const Candidate& c : placed)
        canvas.At(c.x, c.y) = kCloudWhite;
}

// The rim's lowest pixels on the sky never lie in one colour for longer
// than a short stretch: there the rim steps a shade cooler for a pixel,
// as a rim's glow flickers along its length.
constexpr int kLongestFlatRim = 6;

void FlickerTheRim(Canvas& canvas) {
    for (int y = 0; y < kBandHeight; ++y) {
        int run = 0, run_colour = -1;
        for (int x = 0; x < kHalf; ++x) {
            int colour = canvas.At(x, y);
            bool lowest = colour != 0 && IsSky(canvas, x, y + 1);
            run = lowest && colour == run_colour ? run + 1 : lowest ? 1 : 0;
            run_colour = lowest ? colour : -1;
            if (run > kLongestFlatRim) {
                canvas.At(x, y) = static_cast<uint8_t>(colour - 1);
                run = 0;
                run_colour = -1;
            }
        }
    }
}

// A pixel with the sky on both sides is a drip under the rim or a spike on
// a top, not cloud: the sky takes it.
void TrimSpikes(Canvas& canvas) {
    for (int y = kBandHeight - 1; y > 0; --y)
        for (int x = 1; x < kHalf - 1; ++x)
            if (IsSky(canvas, x - 1, y) && IsSky(canvas, x + 1, y))
                canvas.At(x, y) = 0;
}

void DrawOneCloud(Canvas& canvas) {
    // Rows 0 and 1 and the first and last columns stay black: the band
    // joins its neighbours there.
    for (int y = 2; y < kBandHeight; ++y) {
        for (int x = 1; x < kHalf - 1; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            if (const Cell* cell = CellAt(cx, cy))
                canvas.At(x, y) = static_cast<uint8_t>(CloudColour(LevelAt(*cell, cx, cy), x, y));
        }
    }
    TrimSpikes(canvas);
    SweepDust(canvas);
    FillDarkSpecks(canvas);
    FlickerTheRim(canvas);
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
