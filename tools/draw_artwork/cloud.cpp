// The cloud band: one heaped sunset cloud, lit from below by the sun that
// has just set behind it, drawn once and repeated in both halves of the
// band.
//
// The cloud is a cumulus heaped from round billows of sizes of their own
// on a lumpy base. The sun is below the horizon, behind the clouds and a little to
// the left, so the cloud is a dark silhouette whose lumpy tops melt into
// the night, and whose underside is a rim of light, gold where the cloud
// is thick and faces the sun, orange where it is thin or turned away, its
// glow bleeding a few rows up through the oranges and fading out, and the
// sun glinting white through it where the rim is hottest.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "artwork.h"

namespace art {

namespace {

constexpr int kHalf = kBandWidth / 2;  // 160: the same cloud in each half

// One billow: its middle at column x, row y, r rows from its middle to its
// top, and kPixelAspect times as many columns to its sides, so that a 4:3
// display shows it round.
struct Billow {
    double x, y, r;
};

// A lobe of the underside: hanging `depth` rows below the base at column
// x, rounding off to nothing `half_width` columns either side.
struct Lobe {
    double x, half_width, depth;
};

// A cloud: its billows, cut off below by its base, which wanders down in
// lobes of its own.
struct Cloud {
    double base;
    std::span<const Billow> billows;
    std::span<const Lobe> lobes;
};

// One long, low cloud, far wider than tall, as sunset clouds lie: its
// biggest billows heaped in the middle, and lower shoulders billowing off
// to either side, all standing on one lumpy base, so it reads as one cloud
// boiling up in several heads.
constexpr Billow kBillows[] = {
    {11, 41.0, 3.5},  {19, 38.5, 4.5},  {28, 36.5, 5.0},  {38, 34.0, 6.0},  {49, 30.5, 7.5},
    {61, 28.5, 8.0},  {72, 31.5, 6.5},  {82, 34.5, 5.5},  {93, 37.0, 5.0},  {103, 35.0, 5.5},
    {114, 37.5, 4.5}, {125, 36.0, 5.0}, {135, 38.5, 4.0}, {144, 40.5, 3.5},
};
constexpr Lobe kLobes[] = {
    {20, 7.0, 1.5}, {38, 9.0, 2.5},  {56, 6.0, 1.0},  {70, 7.0, 2.0},
    {92, 6.0, 1.5}, {108, 7.0, 2.5}, {128, 6.0, 1.5},
};

constexpr std::array<Cloud, 1> kClouds = {{{45.0, kBillows, kLobes}}};

bool InBillow(const Billow& b, double x, double y) {
    double across = (x - b.x) / (b.r * kPixelAspect), down = (y - b.y) / b.r;
    return across * across + down * down < 1;
}

// The row of a billow's top at a column, if it reaches that column.
std::optional<double> BillowTop(const Billow& b, double x) {
    double across = (x - b.x) / (b.r * kPixelAspect);
    if (std::abs(across) >= 1)
        return std::nullopt;
    return b.y - b.r * std::sqrt(1 - across * across);
}

// The row of a cloud's underside at a column: its base, lowered by the
// deepest of its lobes there, each rounded like a billow hanging down.
double BaseAt(const Cloud& cloud, double x) {
    double base = cloud.base;
    for (const Lobe& lobe : cloud.lobes) {
        double across = (x - lobe.x) / lobe.half_width;
        if (std::abs(across) < 1)
            base = std::max(base, cloud.base + lobe.depth * std::sqrt(1 - across * across));
    }
    return base;
}

// The row of a cloud's top at a column: the highest of its billows' tops
// there, or the base where none reaches.
double TopRow(const Cloud& cloud, double x) {
    double top = cloud.base;
    for (const Billow& b : cloud.billows)
        if (auto billow_top = BillowTop(b, x))
            top = std::min(top, *billow_top);
    return top;
}

// Between its first and last billows' middles, a cloud stands on its
// underside, filled from its top down; beyond them, its ends are those
// billows' own round sides, lifting off it.
bool InCloud(const Cloud& cloud, double x, double y) {
    if (y >= BaseAt(cloud, x))
        return false;
    bool on_the_base = x >= cloud.billows.front().x && x <= cloud.billows.back().x;
    if (on_the_base)
        return y > TopRow(cloud, x);
    return std::any_of(cloud.billows.begin(), cloud.billows.end(),
                       [&](const Billow& b) { return InBillow(b, x, y); });
}

// The row of a cloud's highest point, where its body is darkest.
double TopOf(const Cloud& cloud) {
    double top = cloud.base;
    for (const Billow& b : cloud.billows)
        top = std::min(top, b.y - b.r);
    return top;
}

// How far along a cloud a column lies, 0 at its sunward (left) end, 1 at
// its shadowed right one.
double AlongCloud(const Cloud& cloud, double x) {
    const Billow &first = cloud.billows.front(), &last = cloud.billows.back();
    double left = first.x - first.r * kPixelAspect, right = last.x + last.r * kPixelAspect;
    return Clamp01((x - left) / (right - left));
}

// ---- The light -------------------------------------------------------------
//
// Entries of the ramp, as levels: the body, a deep red, not a near-black
// maroon, so the whole cloud reads and not only its lit underside; the
// tops' last pixels on the night; and the sunlit edge.
constexpr double kBodyHigh = 20.0, kBodyLow = 26.0;  // the shadowed top and the lit foot
constexpr double kNight = kCloudFirst - 1.0;         // the level at which the top is sky
// The tops melt into the night by kMeltPerRow levels a row, from
// kDissolve levels past it, so that the outermost row is about half cloud,
// half night, and the body's darkest reds are reached three rows in.
constexpr double kMeltPerRow = 3.4, kDissolve = 1.2;
// The lowest edge's light: orange where the cloud is thin or turned away,
// pale gold only in short stretches where it is thick and faces the sun,
// so the rim reads as light rather than as an outline.
constexpr double kRimCool = 37.0, kRimHot = 48.0;

// How hot the sun shines through a cloud's underside at a column, 0 to 1:
// hotter where the cloud stands thicker above it and at its sunward end,
// and flickering hotter and cooler by turns along it.
double Heat(const Cloud& cloud, double x) {
    double thick = Clamp01((BaseAt(cloud, x) - TopRow(cloud, x)) / (cloud.base - TopOf(cloud)));
    double flicker = FractalNoise(x / 3.0, 7.0, 0.0, 71, 2) - 0.5;
    return Clamp01(thick * thick * (1.25 - 0.7 * AlongCloud(cloud, x)) + 0.6 * flicker);
}

double RimAt(const Cloud& cloud, double x) {
    return kRimCool + (kRimHot - kRimCool) * Heat(cloud, x);
}

// A cloud heaps up away from the eye: of the billows at a point, the
// lowest stands in front. Where its round top crosses a billow behind,
// the top shows as a crease of shade, so the heads stand apart.
constexpr double kCrease = 5.0;      // levels darker, right on the crease
constexpr double kCreaseRows = 2.0;  // rows down from it over which it fades

double RowsBelowCrease(const Cloud& cloud, double x, double y) {
    const Billow* front = nullptr;
    for (const Billow& b : cloud.billows)
        if (InBillow(b, x, y) && (!front || b.y > front->y))
            front = &b;
    if (!front)
        return kCreaseRows;
    double top = *BillowTop(*front, x);
    bool backed = TopRow(cloud, x) < top - 1.0;
    return backed ? y - top : kCreaseRows;
}

// What the light needs to know of a pixel of cloud: how far it is from
// the sky the sun lights it through (below it, or beside it on the
// sunward left), and from the sky above or beside it, in rows as a 4:3
// display shows them.
struct Place {
    double from_light, from_top;
};

// The glow fades over this share of the cloud's height from its lit
// edge, so that the lower third to half of it is lit.
constexpr double kGlowDepth = 0.2;

// The ramp's level at a pixel of a cloud: the body dark, near-black on
// its top and its shadowed right, melting into the night over its last
// rows on the sky above and beside; the lit edges pale gold, the glow
// bleeding up through the oranges into the body's reds.
double LevelAt(const Cloud& cloud, double x, double y, const Place& place) {
    double top = TopOf(cloud), height = cloud.base - top;
    double foot = Clamp01((y - top) / height) * (1 - 0.5 * AlongCloud(cloud, x));
    double body = kBodyHigh + (kBodyLow - kBodyHigh) * foot;
    body -= kCrease * (1 - SmoothStep(0.0, kCreaseRows, RowsBelowCrease(cloud, x, y)));
    body = std::min(body, kNight - kDissolve + kMeltPerRow * place.from_top);
    double glow = std::exp(-place.from_light / (kGlowDepth * height));
    return body + (RimAt(cloud, x) - body) * glow;
}

// The ramp's steps are fine, but a slow gradient still shows them as
// bands: the ordered dither mixes every pair of neighbouring steps all the
// way across the glow and the body, so no row of one colour shows, and the
// tops dissolve into the night rather than end on a line. Below the ramp's
// first entry is the night itself.
int CloudColour(double level, int x, int y) {
    constexpr int kSteps = kCloudLast - kCloudFirst + 2;  // the night, then the ramp
    double v = std::clamp(level - kNight, 0.0, kSteps - 1.0);
    int step = DitherStep(v, kSteps, x, y);
    return step == 0 ? 0 : kCloudFirst + step - 1;
}

// The cloud, if any, over each pixel of a half, row by row.
using Cover = std::vector<const Cloud*>;

Cover CoverHalf() {
    Cover cover(static_cast<size_t>(kHalf * kBandHeight), nullptr);
    // Rows 0 and 1 and the first and last columns stay black: the band
    // joins its neighbours there.
    for (int y = 2; y < kBandHeight; ++y)
        for (int x = 1; x < kHalf - 1; ++x)
            for (const Cloud& cloud : kClouds)
                if (InCloud(cloud, x + 0.5, y + 0.5))
                    cover[static_cast<size_t>(y * kHalf + x)] = &cloud;
    return cover;
}

const Cloud* CloudAt(const Cover& cover, int x, int y) {
    bool outside = x < 0 || y < 0 || x >= kHalf || y >= kBandHeight;
    return outside ? nullptr : cover[static_cast<size_t>(y * kHalf + x)];
}

// How far the melting tops and the light reach in, in whole pixels to
// search.
constexpr int kMeltReachRows = 4, kMeltReachColumns = 5;
constexpr int kLightReachRows = 10, kLightReachColumns = 12;
// Sky beside a pixel on the sunward left lights it as sky this many times
// further below would: the sun is low, so the underside takes most, and
// only the lower half of a cloud's sunward side stands in its light; the
// tops above it stay in shade and melt into the night.
constexpr double kSideLight = 3.0;
// How far to either side, per row down (in rows as a 4:3 display shows
// them), sky still counts as below.
constexpr double kBelowSpread = 0.8;

double FromLight(const Cover& cover, const Cloud& cloud, int x, int y) {
    bool side_lit = y + 0.5 > (TopOf(cloud) + cloud.base) / 2;
    double nearest = kLightReachRows;
    for (int dy = -kMeltReachRows; dy <= kLightReachRows; ++dy) {
        for (int dx = -kLightReachColumns; dx <= kLightReachColumns; ++dx) {
            // Below means under it, not off to a side: sky beside a top
            // is night, not sun.
            bool below = dy > 0 && std::abs(dx) / kPixelAspect <= kBelowSpread * dy;
            bool lights = below || (side_lit && dy == 0 && dx < 0);
            if (!lights || CloudAt(cover, x + dx, y + dy))
                continue;
            double rows = std::hypot(dx / kPixelAspect, dy);
            nearest = std::min(nearest, std::max(0.0, (dy > 0 ? rows : rows * kSideLight) - 1.0));
        }
    }
    return nearest;
}

Place PlaceOf(const Cover& cover, const Cloud& cloud, int x, int y) {
    Place place{FromLight(cover, cloud, x, y), std::numeric_limits<double>::infinity()};
    for (int dy = -kMeltReachRows; dy <= 0; ++dy) {
        for (int dx = -kMeltReachColumns; dx <= kMeltReachColumns; ++dx) {
            if (CloudAt(cover, x + dx, y + dy))
                continue;
            double rows = std::hypot(dx / kPixelAspect, dy) - 0.5;
            place.from_top = std::min(place.from_top, rows);
        }
    }
    return place;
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

// Specks that the melting tops' dither left loose, with no way back to
// the cloud, are dust, not cloud: the sky takes every piece smaller than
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

// A lit pixel with the sky on both sides is a drip under the rim or a
// spike on a top, not cloud: the sky takes it. The darkest reds alone on
// the night are the tops' dither melting into it.
void TrimSpikes(Canvas& canvas) {
    for (int y = kBandHeight - 1; y > 0; --y)
        for (int x = 1; x < kHalf - 1; ++x)
            if (!InDarkestCloudQuarter(canvas.At(x, y)) && IsSky(canvas, x - 1, y) &&
                IsSky(canvas, x + 1, y))
                canvas.At(x, y) = 0;
}

// Where the rim is hottest, the sun itself glints through: a white pair of
// pixels on the lowest edge, on the sky, inside a stretch of the palest
// gold with the gold above it, so it reads as the sun's glint and not as a
// stray pixel. kGlints of them, kGlintSpacing columns apart at least.
constexpr int kGlints = 3, kGlintSpacing = 30;
constexpr int kGlintWidth = 2, kGlintSetting = 2;  // its white, the gold either side
constexpr int kPalestGold = kCloudLast, kGold = kCloudLast - 1;

int LowestRow(const Canvas& canvas, int x) {
    for (int y = kBandHeight - 1; y >= 0; --y)
        if (canvas.At(x, y) != 0)
            return y;
    return -1;
}

// How hot the rim is over a glint's stretch at column x, or nothing where
// its lowest edge does not lie level over the whole of it.
std::optional<double> GlintHeat(const Canvas& canvas, int x) {
    int row = LowestRow(canvas, x);
    double heat = 0;
    for (int dx = -kGlintSetting; dx < kGlintWidth + kGlintSetting; ++dx) {
        int column = x + dx;
        if (column < 1 || column >= kHalf - 1 || row < 3 || LowestRow(canvas, column) != row)
            return std::nullopt;
        heat += Heat(kClouds[0], column + 0.5);
    }
    return heat;
}

void PlaceGlints(Canvas& canvas) {
    std::vector<int> placed;
    for (int glint = 0; glint < kGlints; ++glint) {
        int best = -1;
        double best_heat = 0;
        for (int x = 0; x < kHalf; ++x) {
            bool clear = std::all_of(placed.begin(), placed.end(),
                                     [&](int p) { return std::abs(p - x) >= kGlintSpacing; });
            auto heat = GlintHeat(canvas, x);
            if (clear && heat && *heat > best_heat) {
                best = x;
                best_heat = *heat;
            }
        }
        if (best < 0)
            return;
        placed.push_back(best);
        int row = LowestRow(canvas, best);
        for (int dx = -kGlintSetting; dx < kGlintWidth + kGlintSetting; ++dx) {
            bool white = dx >= 0 && dx < kGlintWidth;
            canvas.At(best + dx, row) = static_cast<uint8_t>(white ? kCloudWhite : kPalestGold);
            if (white && canvas.At(best + dx, row - 1) != 0 &&
                canvas.At(best + dx, row - 1) < kGold)
                canvas.At(best + dx, row - 1) = static_cast<uint8_t>(kGold);
        }
    }
}

void DrawClouds(Canvas& canvas) {
    Cover cover = CoverHalf();
    for (int y = 0; y < kBandHeight; ++y) {
        for (int x = 0; x < kHalf; ++x) {
            if (const Cloud* cloud = CloudAt(cover, x, y)) {
                Place place = PlaceOf(cover, *cloud, x, y);
                double level = LevelAt(*cloud, x + 0.5, y + 0.5, place);
                canvas.At(x, y) = static_cast<uint8_t>(CloudColour(level, x, y));
            }
        }
    }
    TrimSpikes(canvas);
    SweepDust(canvas);
    FillDarkSpecks(canvas);
    FlickerTheRim(canvas);
    PlaceGlints(canvas);
}

}  // namespace

Canvas DrawCloudBand() {
    Canvas band(kBandWidth, kBandHeight);
    DrawClouds(band);
    // The right half repeats the left exactly, so the band scrolls seamlessly.
    for (int y = 0; y < kBandHeight; ++y)
        for (int x = 0; x < kHalf; ++x)
            band.At(x + kHalf, y) = band.At(x, y);
    return band;
}

}  // namespace art
