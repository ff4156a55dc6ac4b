// The cloud band: one sunset cumulus, lit from the left by the low sun,
// drawn once and repeated in both halves of the band.
//
// The cloud is a few large rounded domes standing on a long, flat-bottomed
// body, each dome's top heaped with a few smaller lobes, as a cumulus
// grows. It is painted as a cloud takes the light rather than as a solid:
// cloud scatters light deep into itself, so each dome and lobe is lit
// nearly evenly across its middle, glows along the rim turned to the sun
// and sinks into red along the rim turned away, and where one lies in
// front of another its shaded rim lies softly over the next one's face.
// Nothing casts a hard shadow, so the body has no dark pit.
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

// One dome: a ball seen from in front; x in pixels, the rest in rows.
// `lift` raises it towards the viewer, so that it stands in front of the
// domes it overlaps.
struct Dome {
    double x, y, radius, lift;
};

// The tallest dome left of the middle, where the sun catches it first;
// smaller ones stepping down to the right, a lower one on the left.
// Neighbours overlap well, so that the outline dips only a little between
// them.
constexpr std::array<Dome, 7> kDomes = {{
    {62, 21.0, 15.0, 1.0},
    {86, 26.0, 12.0, 0.5},
    {108, 31.0, 11.0, 0.0},
    {128, 35.0, 8.0, 0.5},
    {146, 40.0, 5.5, 0.0},
    {38, 29.0, 11.0, 1.5},
    {20, 36.0, 8.0, 0.5},
}};

// The long body beneath the domes: a rounded slab from end to end, its
// bottom cut flat.
constexpr double kBodyLeft = 16, kBodyRight = 148;  // pixels: its ends' centres
constexpr double kBodyY = 40.0, kBodyRadius = 7.0;  // rows
constexpr double kBase = 45.5;                      // the flat underside, in rows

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

// The lobes heaped on each dome's top: smaller domes along the upper part
// of its rim, standing a little out of it and in front of it, so that the
// outline is scalloped as a cumulus is and the light picks out each lobe.
std::vector<Dome> Lobes() {
    std::vector<Dome> lobes;
    for (const Dome& dome : kDomes) {
        int count = static_cast<int>(std::lround(dome.radius / 3.5));
        for (int k = 0; k < count; ++k) {
            // Each a little larger or smaller, nearer or further along than
            // the last, as no cloud is regular.
            double jitter = (Hash(k, static_cast<int>(dome.x), 11) >> 8) / 16777216.0 - 0.5;
            double radius = (0.42 + 0.16 * jitter) * dome.radius;
            // Spread over the upper rim, from the sun's side round to the far one.
            double along = (k + 0.5 + 0.4 * jitter) / count;
            double angle = -2.75 + 2.4 * along;  // radians; -pi/2 is straight up
            double reach = dome.radius - 0.8 * radius;
            double lobe_x = dome.x + std::cos(angle) * reach * kPixelAspect;
            double lobe_y = dome.y + std::sin(angle) * reach;
            double u = reach / dome.radius;
            double standing = dome.radius * (1.0 - u * u) + dome.lift;
            lobes.push_back({lobe_x, lobe_y, radius, standing + 0.3});
        }
    }
    return lobes;
}

const std::vector<Dome>& TheLobes() {
    static const std::vector<Dome> lobes = Lobes();
    return lobes;
}

constexpr double kLobeMelt = 1.2;  // lobes melt into their dome less: the scallops show

// Signed distance, in rows, from a point of the picture to the cloud's
// outline: negative inside.
double Outline(double x, double y) {
    double d = FromBody(x, y) - kBodyRadius;
    for (const Dome& dome : kDomes)
        d = SmoothMin(d, FromDome(dome, x, y) - dome.radius, kMelt);
    for (const Dome& lobe : TheLobes())
        d = SmoothMin(d, FromDome(lobe, x, y) - lobe.radius, kLobeMelt);
    return SmoothMax(d, y - kBase, 1.0);
}

// The low sun, on the picture: to the left and a little above.
constexpr double kSunX = -0.88, kSunY = -0.47;

// How a dome of `radius` at `dx`, `dy` rows from its centre changes the
// light of the heap. Cloud scatters light deep into itself, so a dome is no
// ball with a glint on it: its middle takes the heap's light, its rim
// turned to the sun glows, and its rim turned away from it sinks into
// shade.
struct DomeLight {
    double height;  // how far it stands out towards the viewer
    double change;  // added to the heap's light: -1 to 1
};

DomeLight LightOnDome(double dx, double dy, double radius, double lift) {
    double distance = std::sqrt(dx * dx + dy * dy);
    double u = distance / radius;  // 0 at the middle, 1 at the rim
    double facing = distance > 1e-9 ? (dx * kSunX + dy * kSunY) / distance : 0.0;
    double away = distance > 1e-9 ? dx / distance : 0.0;  // 1 on the rim facing right
    // The part sunk into the body catches neither glow nor shade: it takes
    // the body's light.
    double foot = SmoothStep(0.7, -0.2, dy / radius);
    double glow = std::pow(std::max(0.0, facing), 1.2) * SmoothStep(0.2, 0.97, u) * foot;
    double shade = 0.7 * std::max(0.0, away) * SmoothStep(0.0, 0.9, u) * foot;
    return {radius * (1.0 - u * u) + lift, glow - shade};
}

// The domes' light where they overlap: the one in front shows, and near
// the edge of its front the one behind shows through, so that each dome's
// shaded rim lies softly over the lit face of the next.
double DomesLight(double x, double y) {
    constexpr double kSoftness = 2.5;  // rows of height over which domes blend
    std::vector<DomeLight> lights;
    // The body lies in the domes' shade, a little below the heap's light,
    // so that the creases where they stand on it darken softly.
    DomeLight body = LightOnDome(ToRows(x - std::clamp(x, kBodyLeft, kBodyRight)), y - kBodyY,
                                 kBodyRadius, -1.0);
    lights.push_back({body.height, -0.25});
    for (const Dome& dome : kDomes)
        lights.push_back(LightOnDome(ToRows(x - dome.x), y - dome.y, dome.radius, dome.lift));
    for (const Dome& lobe : TheLobes())
        lights.push_back(LightOnDome(ToRows(x - lobe.x), y - lobe.y, lobe.radius, lobe.lift));
    double front = -1e9;
    for (const DomeLight& light : lights)
        front = std::max(front, light.height);
    double sum = 0, weight = 0;
    for (const DomeLight& light : lights) {
        double w = std::exp((light.height - front) / kSoftness);
        sum += w * light.change;
        weight += w;
    }
    return sum / weight;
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
    return Clamp01((gx * kSunX + gy * kSunY) / length);
}

// Brightness of the cloud at a point inside it: 0 in the deepest shade,
// 1 and above on the rims the sun grazes.
double Brightness(double x, double y) {
    double depth = -Outline(x, y);  // rows in from the outline
    // The heap's light: low down, the light has come through more of the
    // cloud and is redder, and the far end, away from the sun, lies in the
    // shade of the rest.
    double high = SmoothStep(kBase, 8.0, y);
    double sunward = SmoothStep(kHalf - 10.0, 10.0, x);
    double b = 0.22 + 0.33 * high + 0.3 * sunward + 0.35 * DomesLight(x, y);
    // The cloud's outline turned to the sun catches it edge-on and glows
    // gold to white, strongest high up, just inside the outline.
    double rim = std::pow(RimFacing(x, y), 1.5) * SmoothStep(0.2, 1.0, depth) *
                 (1.0 - SmoothStep(1.2, 3.5, depth)) * (0.3 + 0.7 * high);
    b += 0.5 * rim;
    // The flat underside looks down into the dark.
    b *= 0.6 + 0.4 * SmoothStep(kBase, kBase - 6.0, y);
    // Inside the body nothing sinks to the deepest reds: they belong to the
    // thin edge and the underside, where the cloud meets the dark.
    b = std::max(b, 0.3 * SmoothStep(1.0, 4.0, depth) * SmoothStep(kBase - 1.0, kBase - 6.0, y));
    // The outline is thin cloud with the sky showing through: darker.
    return b * (0.55 + 0.45 * SmoothStep(0.0, 1.8, depth));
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
            sum += Brightness(px, py);
        }
    }
    if (look.coverage > 0)
        look.brightness = sum / (look.coverage * kLooks * kLooks);
    return look;
}

constexpr double kWhiteAbove = 1.0;  // brightness that turns to the highlight white

// The ramp's steps are fine, but a slow gradient still shows them as bands:
// the ordered dither breaks each step into the next.
int CloudColour(double brightness, int x, int y) {
    if (brightness >= kWhiteAbove)
        return kCloudWhite;
    constexpr int kSteps = kCloudLast - kCloudFirst + 1;
    double level = std::pow(Clamp01(brightness), 1.35) * (kSteps - 1);
    return kCloudFirst + DitherStep(level, kSteps, x, y);
}

void DrawOneCloud(Canvas& canvas) {
    // Rows 0 and 1 and the first and last columns stay black: the band
    // joins its neighbours there.
    for (int y = 2; y < kBandHeight; ++y) {
        for (int x = 1; x < kHalf - 1; ++x) {
            Look look = LookAt(x, y);
            if (look.coverage < 0.25)
                continue;
            // A pixel the cloud only partly covers shows the black through.
            double b = look.brightness * std::min(1.0, look.coverage * 1.3);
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
