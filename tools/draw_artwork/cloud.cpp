// The cloud band: one sunset cumulus, lit by the low sun from the upper
// left and a little behind, drawn once and repeated in both halves of the
// band.
//
// The cloud is a few large rounded domes on a long, flat-bottomed body: a
// main dome left of the middle, a second one to its right, a low shoulder
// on the left and a tail trailing off to the right. It is lit as one
// mass, not dome by dome: the union of the domes, softened, serves as the
// height of the cloud towards the viewer, and one light falls on all of
// it, so the places where domes meet fill in instead of creasing. With the
// sun low and a little behind it, the body stays in the mid reds and
// orange-reds; only the outer edge turned to the sun catches it, orange
// through gold to pale yellow over a few pixels, and white at the very
// crests of the two highest domes.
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

// The cloud spans columns 14 to 150 and rows 5 to its flat base.
constexpr double kBase = 45.5;  // the flat underside, in rows
constexpr double kTop = 5.0;
constexpr double kHeight = kBase - kTop;

// Placed along the cloud's width, sized by its height: the main dome at
// 40% of the way across, the second at 65%, the shoulder at 15%, the tail
// low at the right end.
constexpr Dome kMainDome = {68.0, kTop + 0.45 * kHeight, 0.45 * kHeight, 0.35};
constexpr Dome kSecondDome = {102.0, 13.0 + 0.30 * kHeight, 0.30 * kHeight, 0.2};
constexpr Dome kShoulder = {34.0, 24.0 + 0.22 * kHeight, 0.22 * kHeight};
constexpr Dome kTail = {130.0, 37.0, 7.0};
constexpr std::array<Dome, 4> kDomes = {{kMainDome, kSecondDome, kShoulder, kTail}};

// The long body beneath the domes: a rounded slab from end to end, its
// bottom cut flat.
constexpr double kBodyLeft = 20, kBodyRight = 142;  // pixels: its ends' centres
constexpr double kBodyY = 39.0, kBodyRadius = 6.5;  // rows

constexpr double kMelt = 6.0;  // how far the outlines of neighbours flow into each other

// Like min(a, b), but melting the two into each other over about k.
double SmoothMin(double a, double b, double k) {
    double h = Clamp01(0.5 + 0.5 * (b - a) / k);
    return b + (a - b) * h - k * h * (1.0 - h);
}

double SmoothMax(double a, double b, double k) {
    return -SmoothMin(-a, -b, k);
}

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

// Distance in rows from a point to a dome's outline: negative inside.
double ToDomeOutline(const Dome& dome, double x, double y) {
    return FromDome(dome, x, y) - RadiusAt(dome, y);
}

double FromBody(double x, double y) {
    double dx = ToRows(x - std::clamp(x, kBodyLeft, kBodyRight)), dy = y - kBodyY;
    return std::sqrt(dx * dx + dy * dy);
}

// How high a point stands in the cloud: 0 at the base, 1 at the top.
double Highness(double y) {
    return SmoothStep(kBase, kTop, y);
}

// Signed distance, in rows, from a point of the picture to the cloud's
// outline: negative inside.
double Outline(double x, double y) {
    double d = FromBody(x, y) - kBodyRadius;
    for (const Dome& dome : kDomes)
        d = SmoothMin(d, ToDomeOutline(dome, x, y), kMelt);
    // No cloud is a row of perfect circles: the outline swells and dips a
    // little, slowly, as billows do, above the flat base.
    double billow = FractalNoise(x / 9.0, y / 6.0, 0.0, 29, 3) - 0.5;
    d += (1.5 + 1.5 * Highness(y)) * billow * SmoothStep(kBase, kBase - 8.0, y);
    return SmoothMax(d, y - kBase, 1.0);
}

// How far the domes stand out towards the viewer, in rows: each a ball's
// front, the cloud the highest of them.
double RawHeight(double x, double y) {
    if (Outline(x, y) >= 0)
        return 0;
    auto ball = [](double distance, double radius) {
        return std::sqrt(std::max(0.0, radius * radius - distance * distance));
    };
    double height = ball(FromBody(x, y), kBodyRadius);
    for (const Dome& dome : kDomes)
        height = std::max(height, ball(FromDome(dome, x, y), RadiusAt(dome, y)));
    return height;
}

// The cloud's height softened over about 4 pixels, on a grid of half
// pixels and half rows, so that where domes meet the light flows on from
// one to the next.
class HeightField {
  public:
    static constexpr int kPerPixel = 2;
    static constexpr int kColumns = kHalf * kPerPixel, kRows = kBandHeight * kPerPixel;

    HeightField() : height_(kColumns * kRows) {
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kColumns; ++i)
                height_[Cell(i, j)] = RawHeight((i + 0.5) / kPerPixel, (j + 0.5) / kPerPixel);
        constexpr double kBlurPixels = 2.0;  // the spread: softened over about twice this
        Blur(kBlurPixels * kPerPixel, 1, 0);
        Blur(ToRows(kBlurPixels) * kPerPixel, 0, 1);
    }

    // Bilinear between the grid's cells.
    double At(double x, double y) const {
        double gx = std::clamp(x * kPerPixel - 0.5, 0.0, kColumns - 1.001);
        double gy = std::clamp(y * kPerPixel - 0.5, 0.0, kRows - 1.001);
        int i = static_cast<int>(gx), j = static_cast<int>(gy);
        double fx = gx - i, fy = gy - j;
        double top = height_[Cell(i, j)] * (1 - fx) + height_[Cell(i + 1, j)] * fx;
        double bottom = height_[Cell(i, j + 1)] * (1 - fx) + height_[Cell(i + 1, j + 1)] * fx;
        return top * (1 - fy) + bottom * fy;
    }

  private:
    static size_t Cell(int i, int j) { return static_cast<size_t>(j * kColumns + i); }

    // A Gaussian blur of `sigma` cells along one axis.
    void Blur(double sigma, int di, int dj) {
        int reach = static_cast<int>(std::ceil(2.5 * sigma));
        std::vector<double> weights;
        for (int k = -reach; k <= reach; ++k)
            weights.push_back(std::exp(-0.5 * k * k / (sigma * sigma)));
        std::vector<double> blurred(height_.size());
        for (int j = 0; j < kRows; ++j) {
            for (int i = 0; i < kColumns; ++i) {
                double sum = 0, weight = 0;
                for (int k = -reach; k <= reach; ++k) {
                    int ni = i + k * di, nj = j + k * dj;
                    if (ni < 0 || nj < 0 || ni >= kColumns || nj >= kRows)
                        continue;
                    sum += weights[static_cast<size_t>(k + reach)] * height_[Cell(ni, nj)];
                    weight += weights[static_cast<size_t>(k + reach)];
                }
                blurred[Cell(i, j)] = sum / weight;
            }
        }
        height_ = std::move(blurred);
    }

    std::vector<double> height_;
};

const HeightField& TheHeight() {
    static const HeightField field;
    return field;
}

// The low sun: to the left, a little above, and a little behind the cloud.
constexpr double kSunX = -0.80, kSunY = -0.45, kSunZ = -0.30;

// How squarely the softened cloud faces the sun at a point, -1 to 1.
double FacingTheSun(double x, double y) {
    const double e = 0.75;
    const HeightField& h = TheHeight();
    double hx = (h.At(x + e * kPixelAspect, y) - h.At(x - e * kPixelAspect, y)) / (2 * e);
    double hy = (h.At(x, y + e) - h.At(x, y - e)) / (2 * e);
    double length = std::sqrt(hx * hx + hy * hy + 1.0);
    double sun = std::sqrt(kSunX * kSunX + kSunY * kSunY + kSunZ * kSunZ);
    return (-hx * kSunX - hy * kSunY + kSunZ) / (length * sun);
}

// The outline's outward direction on the picture, turned towards the sun:
// 1 where it faces the sun square on, 0 where it faces away.
double RimFacing(double x, double y) {
    const double e = 0.5;
    double gx = (Outline(x + e * kPixelAspect, y) - Outline(x - e * kPixelAspect, y)) / (2 * e);
    double gy = (Outline(x, y + e) - Outline(x, y - e)) / (2 * e);
    double length = std::sqrt(gx * gx + gy * gy);
    if (length < 1e-9)
        return 0;
    return Clamp01((gx * kSunX + gy * kSunY) / (length * std::hypot(kSunX, kSunY)));
}

// Brightness of the cloud at a point inside it, 0 (the darkest red of the
// ramp) to 1 (its palest gold).
double Brightness(double x, double y) {
    double depth = -Outline(x, y);  // rows in from the outline
    double high = Highness(y);
    // The body: mid reds to orange-reds, lighter high up and towards the
    // sun, shaded softly by how it faces the sun; how far it turns away
    // counts only so much, so the valleys between domes keep the body's
    // mid-tone instead of sinking into pockets.
    double sunward = SmoothStep(kHalf - 10.0, 10.0, x);
    double b = 0.37 + 0.16 * high + 0.05 * sunward + 0.22 * std::max(-0.25, FacingTheSun(x, y));
    // The lower third and the underside sink into the deep reds towards
    // the flat base.
    b *= 1.0 - 0.7 * SmoothStep(kTop + 0.66 * kHeight, kBase, y);
    // The outer edge turned to the sun catches it: orange, then gold over
    // three or four pixels, pale yellow on the outermost, fading as the
    // edge turns away and low down.
    double facing = RimFacing(x, y);
    double lit = SmoothStep(0.05, 0.6, facing) * SmoothStep(0.15, 0.6, high);
    double band = SmoothStep(0.1, 0.6, depth) * (1.0 - SmoothStep(0.3, 4.5, depth));
    b += 0.8 * lit * band;
    // The outline is thin cloud with the sky showing through: darker, less
    // so where the sun lights it.
    double edge = 0.5 + 0.5 * lit;
    return b * (edge + (1.0 - edge) * SmoothStep(0.0, 1.5, depth));
}

// Whether a point of a dome's rim lies at its crest, a little towards the
// sun, clear of the dip where it meets its neighbour.
bool AtTheCrest(const Dome& dome, double x, double y) {
    constexpr double kCrestX = -0.42, kCrestY = -0.91;  // up, a little to the left
    double dx = ToRows(x - dome.x), dy = y - dome.y;
    if ((dx * kCrestX + dy * kCrestY) / std::hypot(dx, dy) < 0.95)
        return false;
    for (const Dome& other : kDomes)
        if (other.x != dome.x && ToDomeOutline(other, x, y) < 3.0)
            return false;
    return true;
}

// The white of the highlight: only a few of the outermost pixels at the
// crests of the two highest domes, just inside their outline.
bool Highlight(double x, double y) {
    double depth = -Outline(x, y);
    if (depth < 0.4 || depth > 1.5 || RimFacing(x, y) < 0.4)
        return false;
    for (const Dome& dome : {kMainDome, kSecondDome})
        if (std::abs(ToDomeOutline(dome, x, y)) < 3.0 && AtTheCrest(dome, x, y))
            return true;
    return false;
}

// Each pixel looked at through a grid of points.
constexpr int kLooks = 4;

struct Look {
    double coverage = 0;    // share of the pixel the cloud covers
    double brightness = 0;  // mean over the covered points
    double highlight = 0;   // share of the covered points in the highlight
};

Look LookAt(int x, int y) {
    Look look;
    double sum = 0, white = 0;
    for (int j = 0; j < kLooks; ++j) {
        for (int i = 0; i < kLooks; ++i) {
            double px = x + (i + 0.5) / kLooks, py = y + (j + 0.5) / kLooks;
            if (Outline(px, py) >= 0)
                continue;
            look.coverage += 1.0 / (kLooks * kLooks);
            sum += Brightness(px, py);
            white += Highlight(px, py);
        }
    }
    if (look.coverage > 0) {
        look.brightness = sum / (look.coverage * kLooks * kLooks);
        look.highlight = white / (look.coverage * kLooks * kLooks);
    }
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

bool BordersTheSky(const Canvas& canvas, int x, int y) {
    auto sky = [&](int nx, int ny) {
        return nx < 0 || ny < 0 || nx >= kHalf || ny >= kBandHeight || canvas.At(nx, ny) == 0;
    };
    return sky(x - 1, y) || sky(x + 1, y) || sky(x, y - 1) || sky(x, y + 1);
}

void DrawOneCloud(Canvas& canvas) {
    // Rows 0 and 1 and the first and last columns stay black: the band
    // joins its neighbours there.
    for (int y = 2; y < kBandHeight; ++y) {
        for (int x = 1; x < kHalf - 1; ++x) {
            Look look = LookAt(x, y);
            if (look.coverage < 0.25)
                continue;
            if (look.highlight >= 0.35 && look.coverage > 0.99) {
                canvas.At(x, y) = kCloudWhite;
                continue;
            }
            // A pixel the cloud only partly covers shows the black through.
            double b = look.brightness * std::min(1.0, look.coverage * 1.3);
            canvas.At(x, y) = static_cast<uint8_t>(CloudColour(b, x, y));
        }
    }
    FillDarkSpecks(canvas);
    // The very edge is thin cloud against the sky, never white.
    for (int y = 0; y < kBandHeight; ++y)
        for (int x = 0; x < kHalf; ++x)
            if (canvas.At(x, y) == kCloudWhite && BordersTheSky(canvas, x, y))
                canvas.At(x, y) = kCloudLast;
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
