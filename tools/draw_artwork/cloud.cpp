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
// sun behind it, the body stays in the reds; only the outer edge turned to
// the sun catches it, gold for a few pixels, and white on the very rims of
// the two highest domes.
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

// One dome: x in pixels, the rest in rows.
struct Dome {
    double x, y, radius;
};

// The cloud spans columns 14 to 150 and rows 5 to its flat base.
constexpr double kBase = 45.5;  // the flat underside, in rows
constexpr double kTop = 5.0;
constexpr double kHeight = kBase - kTop;

// Placed along the cloud's width, sized by its height: the main dome at
// 40% of the way across, the second at 65%, the shoulder at 15%, the tail
// low at the right end.
constexpr Dome kMainDome = {68.0, kTop + 0.45 * kHeight, 0.45 * kHeight};
constexpr Dome kSecondDome = {102.0, 13.0 + 0.30 * kHeight, 0.30 * kHeight};
constexpr Dome kShoulder = {34.0, 24.0 + 0.22 * kHeight, 0.22 * kHeight};
constexpr Dome kTail = {130.0, 37.0, 7.0};
constexpr std::array<Dome, 4> kDomes = {{kMainDome, kSecondDome, kShoulder, kTail}};

// The long body beneath the domes: a rounded slab from end to end, its
// bottom cut flat.
constexpr double kBodyLeft = 20, kBodyRight = 142;  // pixels: its ends' centres
constexpr double kBodyY = 39.0, kBodyRadius = 6.5;  // rows

constexpr double kMelt = 4.0;  // how far the outlines of neighbours flow into each other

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
        d = SmoothMin(d, FromDome(dome, x, y) - dome.radius, kMelt);
    // No cloud is a row of perfect circles: the outline swells and dips a
    // little, slowly, as billows do, above the flat base.
    double billow = FractalNoise(x / 9.0, y / 6.0, 0.0, 29, 3) - 0.5;
    d += (3.0 + 3.0 * Highness(y)) * billow * SmoothStep(kBase, kBase - 8.0, y);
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
        height = std::max(height, ball(FromDome(dome, x, y), dome.radius));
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
    // The body: reds and orange-reds, a little lighter high up and towards
    // the sun, shaded softly by how it faces the sun.
    double sunward = SmoothStep(kHalf - 10.0, 10.0, x);
    double b = 0.34 + 0.10 * high + 0.06 * sunward + 0.16 * FacingTheSun(x, y);
    // Billows within billows: a faint, soft mottling, so the body reads as
    // vapour, not as a smooth solid.
    b += 0.10 * (FractalNoise(x / 5.0, y / 3.5, 0.0, 31, 2) - 0.5);
    // The underside, below seven tenths of the height, sinks into the
    // darkest reds towards the flat base.
    b *= 1.0 - 0.6 * SmoothStep(kTop + 0.7 * kHeight, kBase, y);
    // The outer edge turned to the sun catches it: gold over two or three
    // pixels, fading as the edge turns away and low down.
    double facing = RimFacing(x, y);
    double band = SmoothStep(0.1, 0.5, depth) * (1.0 - SmoothStep(0.8, 4.2, depth));
    b += 0.6 * std::pow(facing, 1.2) * band * SmoothStep(0.2, 0.55, high);
    // The outline is thin cloud with the sky showing through: darker, less
    // so where the sun lights it.
    double edge = 0.55 + 0.45 * facing * SmoothStep(0.2, 0.55, high);
    return b * (edge + (1.0 - edge) * SmoothStep(0.0, 1.5, depth));
}

// Whether a point of a dome's rim lies on the arc turned to the sun, not
// in the dip where it meets its neighbour.
bool OnSunnySide(const Dome& dome, double x, double y) {
    double dx = ToRows(x - dome.x), dy = y - dome.y;
    double facing = (dx * kSunX + dy * kSunY) / (std::hypot(dx, dy) * std::hypot(kSunX, kSunY));
    if (facing < 0.3 || dy > -0.2 * dome.radius)
        return false;
    for (const Dome& other : kDomes)
        if (other.x != dome.x && FromDome(other, x, y) < other.radius + 3.0)
            return false;
    return true;
}

// The white of the highlight: only on the outermost lit pixels of the rims
// of the two highest domes, just inside their outline.
bool Highlight(double x, double y) {
    double depth = -Outline(x, y);
    if (depth < 0.4 || depth > 2.0 || RimFacing(x, y) < 0.5)
        return false;
    for (const Dome& dome : {kMainDome, kSecondDome})
        if (std::abs(FromDome(dome, x, y) - dome.radius) < 2.5 && OnSunnySide(dome, x, y))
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
// the ordered dither breaks each step into the next.
int CloudColour(double brightness, int x, int y) {
    constexpr int kSteps = kCloudLast - kCloudFirst + 1;
    return kCloudFirst + DitherStep(Clamp01(brightness) * (kSteps - 1), kSteps, x, y);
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
