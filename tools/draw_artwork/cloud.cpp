// The cloud band: one heaped sunset cloud, lit from the left by the low sun,
// drawn once and repeated in both halves of the band.
//
// The cloud is a solid: puffs of many sizes melted into one body, floating
// on a flat base, its surface roughened into billows. Each pixel looks
// along its line of sight for the surface and shades what it finds.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "artwork.h"

namespace art {

namespace {

constexpr int kHalf = kBandWidth / 2;  // 160: one cloud per half

// Space is measured in rows, so that a puff shows round on the display:
// across, a row's length is kPixelAspect pixels.
struct Point {
    double x = 0, y = 0, z = 0;  // z towards the viewer
};

Point Add(Point p, Point q, double scale) {
    return {p.x + q.x * scale, p.y + q.y * scale, p.z + q.z * scale};
}

double Dot(Point p, Point q) {
    return p.x * q.x + p.y * q.y + p.z * q.z;
}

Point Normalised(Point p) {
    double length = std::sqrt(Dot(p, p));
    return {p.x / length, p.y / length, p.z / length};
}

double ToRows(double pixels) {
    return pixels / kPixelAspect;
}

// One puff of the cloud's body: a ball; x in pixels, the rest in rows.
struct Puff {
    double x, y, z, radius;
};

// The body: a long, low cumulus. A run of puffs along the flat underside
// carries a few great domes: the tallest left of the middle, where the sun
// catches it first, smaller ones stepping down to the right, and a low one
// to its left. Fewer, larger puffs keep the billows broad.
constexpr std::array<Puff, 18> kPuffs = {{
    // The long foot: broad puffs sunk below the underside, so that what
    // shows of them is a low, flat slab.
    {14, 41, 0, 6},
    {34, 41, 0, 9},
    {58, 42, 0, 10.5},
    {83, 42, 0, 10.5},
    {107, 42, 0, 10},
    {129, 42, 0, 8},
    {147, 42.5, 0, 5},
    // The main dome and what holds it up.
    {60, 20, 0, 13.5},
    {46, 29, 1, 9},
    {76, 28, 1, 10},
    // The second dome, to its right, and the third, lower still.
    {97, 24, -1, 11},
    {125, 29, 0, 8.5},
    {143, 35, 0, 6},
    // The low dome on the left.
    {28, 30, 0, 8},
    // Shoulders where the domes meet, so that no notch cuts down between.
    {80, 21, -2, 7},
    {112, 29, -1, 7},
    {38, 26, -1, 5.5},
    {16, 35, 0, 5},
}};

constexpr double kBase = 44.5;      // the flat underside, in rows
constexpr double kMelt = 4.0;       // how far the great puffs flow into each other
constexpr double kFormMelt = 10.0;  // how far they melt in the form the light follows
constexpr double kBillowRelief =
    0.6;  // how much the puffs' and billows' roundness shows in the light  // how much the billows'
          // roundness shows in the light

// Like min(a, b), but melting the two into each other over about k.
double SmoothMin(double a, double b, double k) {
    double h = Clamp01(0.5 + 0.5 * (b - a) / k);
    return b + (a - b) * h - k * h * (1.0 - h);
}

double SmoothMax(double a, double b, double k) {
    return -SmoothMin(-a, -b, k);
}

double Distance(Point p, Point q) {
    Point offset = Add(p, q, -1);
    return std::sqrt(Dot(offset, offset));
}

// How far a point lies below the cloud's flat, gently uneven underside.
double BelowUnderside(Point p) {
    return p.y - kBase - 1.2 * (FractalNoise(p.x * 0.08, 0.0, p.z * 0.08, 71, 2) - 0.5);
}

// Signed distance, roughly, from a point to the body: negative inside.
double BodyField(Point p) {
    double d = 1e9;
    for (const Puff& puff : kPuffs)
        d = SmoothMin(d, Distance(p, {ToRows(puff.x), puff.y, puff.z}) - puff.radius, kMelt);
    return SmoothMax(d, BelowUnderside(p), 1.5);
}

// The body's great form alone: its puffs melted far into each other.
double FormField(Point p) {
    double d = 1e9;
    for (const Puff& puff : kPuffs)
        d = SmoothMin(d, Distance(p, {ToRows(puff.x), puff.y, puff.z}) - puff.radius, kFormMelt);
    return SmoothMax(d, BelowUnderside(p), 1.5);
}

Point Gradient(double (*field)(Point), Point p) {
    const double e = 0.3;
    return Normalised({field({p.x + e, p.y, p.z}) - field({p.x - e, p.y, p.z}),
                       field({p.x, p.y + e, p.z}) - field({p.x, p.y - e, p.z}),
                       field({p.x, p.y, p.z + e}) - field({p.x, p.y, p.z - e})});
}

// The billows: broad, low swellings on the upward-facing outline, one or
// none in each cell of a lattice, that round the domes' tops off unevenly.
class Billows {
  public:
    Billows() {
        for (int k = 0; k < kCellsDeep; ++k)
            for (int j = 0; j < kCellsHigh; ++j)
                for (int i = 0; i < kCellsWide; ++i)
                    PlaceBillow(i, j, k);
    }

    // Distance to the nearest billow, within a cell's reach.
    double Field(Point p) const {
        int i0 = CellOf(p.x, 0), j0 = CellOf(p.y, 1), k0 = CellOf(p.z, 2);
        double d = 1e9;
        for (int k = k0 - 1; k <= k0 + 1; ++k)
            for (int j = j0 - 1; j <= j0 + 1; ++j)
                for (int i = i0 - 1; i <= i0 + 1; ++i)
                    if (const Ball* ball = BallIn(i, j, k))
                        d = std::min(d, Distance(p, ball->centre) - ball->radius);
        return d;
    }

  private:
    struct Ball {
        Point centre;
        double radius = 0;
        bool there = false;
    };
    static constexpr double kCell = 7.0;  // rows
    static constexpr Point kOrigin{-2.0, 0.0, -24.0};
    static constexpr int kCellsWide = 21, kCellsHigh = 8, kCellsDeep = 8;

    static double Random(int i, int j, int k, uint32_t which) {
        return (Hash(i, j, static_cast<uint32_t>(k) * 7919u + which) >> 8) / 16777216.0;
    }

    int CellOf(double v, int axis) const {
        const double origin[3] = {kOrigin.x, kOrigin.y, kOrigin.z};
        return static_cast<int>(std::floor((v - origin[axis]) / kCell));
    }

    // A ball where the cell's random point lies just inside the body's
    // surface, so that it swells the surface into a billow.
    void PlaceBillow(int i, int j, int k) {
        Ball& ball = balls_[Index(i, j, k)];
        ball.centre = {kOrigin.x + (i + Random(i, j, k, 1)) * kCell,
                       kOrigin.y + (j + Random(i, j, k, 2)) * kCell,
                       kOrigin.z + (k + Random(i, j, k, 3)) * kCell};
        ball.radius = kCell * (0.5 + 0.3 * Random(i, j, k, 4));
        double depth = -BodyField(ball.centre);
        // Only the tops and the outline billow: the face turned to us
        // stays smooth, so the billows read as a few large swellings.
        Point up = Gradient(BodyField, ball.centre);
        ball.there =
            depth > 0.15 * ball.radius && depth < 0.7 * ball.radius && up.y < -0.25 && up.z < 0.7;
    }

    static size_t Index(int i, int j, int k) {
        return static_cast<size_t>((k * kCellsHigh + j) * kCellsWide + i);
    }

    const Ball* BallIn(int i, int j, int k) const {
        if (i < 0 || j < 0 || k < 0 || i >= kCellsWide || j >= kCellsHigh || k >= kCellsDeep)
            return nullptr;
        const Ball& ball = balls_[Index(i, j, k)];
        return ball.there ? &ball : nullptr;
    }

    std::array<Ball, kCellsWide * kCellsHigh * kCellsDeep> balls_{};
};

const Billows& TheBillows() {
    static const Billows billows;
    return billows;
}

// Signed distance, roughly, from a point to the cloud's surface: the body
// with its billows, still resting on the flat underside.
double CloudField(Point p) {
    double d = SmoothMin(BodyField(p), TheBillows().Field(p), 3.5);
    return SmoothMax(d, BelowUnderside(p), 1.5);
}

// The smooth joins make the field steeper than a true distance: march in
// steps of this fraction of it, so that no thin part is stepped over.
constexpr double kStepShare = 0.6;

// Where the line of sight through (x, y) meets the cloud, if it does.
bool SurfaceAt(double x, double y, Point& hit) {
    const double front = 30.0, back = -30.0;
    Point p{ToRows(x), y, front};
    while (p.z > back) {
        double d = CloudField(p);
        if (d < 0.02) {
            hit = p;
            return true;
        }
        p.z -= std::max(0.05, d * kStepShare);
    }
    return false;
}

// The low sun, to the left and a little above.
const Point kSun = Normalised({-0.8, -0.5, 0.38});

// How much sunlight reaches a point of the surface: the cloud's great
// form, nearer the sun, darkens what lies behind it, softly. Only the form
// casts shadows: each puff's would cut a dark pit in the one below it. The
// form swells a little past the surface, so the search starts beyond that.
double SunReaching(Point surface, Point normal) {
    double light = 1.0;
    double t = 0.6;
    Point start = Add(surface, normal, 3.0);
    while (t < 45.0) {
        double d = FormField(Add(start, kSun, t));
        if (d < 0.0)
            return 0.0;
        light = std::min(light, 3.0 * d / t);
        t += std::clamp(d * kStepShare, 0.25, 2.5);
    }
    return Clamp01(light);
}

// How open the sky is around a point: creases between puffs see less of it.
double Openness(Point surface, Point normal) {
    double hidden = 0, weight = 0.5;
    for (int i = 1; i <= 5; ++i) {
        double reach = 0.9 * i;
        hidden += weight * (reach - BodyField(Add(surface, normal, reach)));
        weight *= 0.5;
    }
    return Clamp01(1.0 - 0.15 * hidden);
}

// Brightness of the surface away from its rims, 0 in the deepest shade.
double SurfaceBrightness(Point surface) {
    // The light follows the body's great form, its puffs melted broadly
    // into each other so that no dark pit opens where two meet, with the
    // roundness of the puffs and billows laid over it.
    Point form = Gradient(FormField, surface);
    Point n = Normalised(Add(form, Gradient(CloudField, surface), kBillowRelief));
    // Cloud scatters light deep into itself: what faces the sun at all is
    // lit nearly evenly, and the light fades out softly round the turn.
    double sun = SmoothStep(-0.3, 0.7, Dot(n, kSun)) * SunReaching(surface, n);
    double open = Openness(surface, n);
    // The sky above lights what faces up; the underside sees only the dark.
    double sky = 0.5 - 0.5 * n.y;
    // Low down, the light has come through more of the heap and is redder.
    double height = SmoothStep(kBase + 1.0, kBase - 36.0, surface.y);
    return (0.08 + 0.1 * sky) * open + 0.88 * sun * (0.3 + 0.7 * height) * (0.9 + 0.1 * open);
}

// Each pixel looked at through a grid of lines of sight.
constexpr int kLooks = 4;

struct Look {
    double coverage = 0;    // share of the pixel the cloud covers
    double brightness = 0;  // of the surface seen at the pixel's middle
    double near = -1e9;     // how far forward that surface stands (z)
};

Look LookAt(int x, int y) {
    Look look;
    Point first{};
    bool seen_any = false;
    for (int j = 0; j < kLooks; ++j) {
        for (int i = 0; i < kLooks; ++i) {
            Point hit;
            if (!SurfaceAt(x + (i + 0.5) / kLooks, y + (j + 0.5) / kLooks, hit))
                continue;
            look.coverage += 1.0 / (kLooks * kLooks);
            if (!seen_any)
                first = hit;
            seen_any = true;
        }
    }
    if (!seen_any)
        return look;
    Point middle;
    Point seen = SurfaceAt(x + 0.5, y + 0.5, middle) ? middle : first;
    look.brightness = SurfaceBrightness(seen);
    look.near = seen.z;
    return look;
}

class Looks {
  public:
    Looks() : looks_(static_cast<size_t>(kHalf * kBandHeight)) {
        // Rows 0 and 1 and the first and last columns stay black: the band
        // joins its neighbours there.
        for (int y = 2; y < kBandHeight; ++y)
            for (int x = 1; x < kHalf - 1; ++x)
                looks_[Index(x, y)] = LookAt(x, y);
    }
    const Look& At(int x, int y) const { return looks_[Index(x, y)]; }
    bool Cloud(int x, int y) const {
        return x >= 0 && y >= 0 && x < kHalf && y < kBandHeight && At(x, y).coverage >= 0.5;
    }

  private:
    static size_t Index(int x, int y) { return static_cast<size_t>(y * kHalf + x); }
    std::vector<Look> looks_;
};

// The brightness of a pixel softened with its neighbours': cloud has no
// crisp detail inside, only its outline is sharp.
double SoftBrightness(const Looks& looks, int x, int y) {
    double sum = 0, weight = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!looks.Cloud(x + dx, y + dy))
                continue;
            double w = (2 - std::abs(dx)) * (2 - std::abs(dy));
            sum += w * looks.At(x + dx, y + dy).brightness;
            weight += w;
        }
    }
    return weight > 0 ? sum / weight : looks.At(x, y).brightness;
}

double RowsBetween(int dx, int dy) {
    return std::sqrt(ToRows(dx) * ToRows(dx) + dy * dy);
}

// How far, in rows as the display shows them, a pixel lies in from the
// cloud's outline, up to `reach` pixels.
double DepthInside(const Looks& looks, int x, int y, int reach) {
    double nearest = reach;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (!looks.Cloud(x + dx, y + dy))
                nearest = std::min(nearest, RowsBetween(dx, dy));
    return nearest;
}

// 1 right at a rim turned to the sun, fading to 0 a few rows in: a rim is
// where, looking towards the sun, the sky or a puff standing well back
// comes close. There the light strikes the cloud edge-on.
double RimLight(const Looks& looks, int x, int y) {
    const double reach = 2.5;
    // The way to the sun, on the picture.
    const double length = std::sqrt(kSun.x * kSun.x + kSun.y * kSun.y);
    const double sun_x = kSun.x / length, sun_y = kSun.y / length;
    double here = looks.At(x, y).near;
    for (int step = 1; step <= 4; ++step) {
        double rows = reach * step / 4;
        int dx = static_cast<int>(std::lround(sun_x * rows * kPixelAspect));
        int dy = static_cast<int>(std::lround(sun_y * rows));
        bool open = !looks.Cloud(x + dx, y + dy) || looks.At(x + dx, y + dy).near < here - 3.0;
        if (open)
            return 1.0 - (rows - reach / 4) / reach;
    }
    return 0.0;
}

constexpr double kWhiteAbove = 1.0;  // brightness that turns to the highlight white

int CloudColour(double brightness, int x, int y) {
    if (brightness >= kWhiteAbove)
        return kCloudWhite;
    constexpr int kSteps = kCloudLast - kCloudFirst + 1;
    double level = std::pow(Clamp01(brightness), 0.85) * (kSteps - 1);
    return kCloudFirst + DitherStep(level, kSteps, x, y);
}

void DrawOneCloud(Canvas& canvas) {
    const Looks looks;
    for (int y = 2; y < kBandHeight; ++y) {
        for (int x = 1; x < kHalf - 1; ++x) {
            const Look& look = looks.At(x, y);
            if (look.coverage < 0.25)
                continue;
            double b = SoftBrightness(looks, x, y);
            // The sunward rims catch the light, brightest where the body
            // behind them is lit too.
            b += 0.5 * RimLight(looks, x, y) * b;
            // The outline is thin cloud with the sky showing through: it
            // fades towards the black.
            double thin = 0.5 + 0.5 * SmoothStep(0.9, 1.8, DepthInside(looks, x, y, 2));
            b *= thin * std::min(1.0, look.coverage * 1.3);
            canvas.At(x, y) = static_cast<uint8_t>(CloudColour(b, x, y));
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
