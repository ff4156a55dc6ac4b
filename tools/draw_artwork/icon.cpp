// The program's icon: the title's disc and its emblem without the lettering,
// drawn afresh at each size from the title's own shapes, so a redrawn emblem
// is the icon's too. Smooth shading instead of the title's dithering, and a
// transparent ground, as a desktop wants an icon.
#include <algorithm>
#include <cmath>

#include "artwork.h"
#include "platform/shared/vga_colour.h"

namespace art {

namespace {

// The disc fills this much of the icon's width: a little room round it, as
// desktop icons leave.
constexpr double kDiscShare = 15.0 / 16.0;
// Samples a pixel is averaged from, on each axis: edges as smooth as the
// title's.
constexpr int kSamplesPerAxis = 8;

// Straight colour in 8-bit levels, and coverage 0..1.
struct Sample {
    double r = 0, g = 0, b = 0, a = 0;
};

Sample Opaque(const Rgb6& colour) {
    return {static_cast<double>(EightBitLevel(colour.r)),
            static_cast<double>(EightBitLevel(colour.g)),
            static_cast<double>(EightBitLevel(colour.b)), 1};
}

bool Inside(const Circle& circle, double px, double py) {
    double dx = (px - circle.x) / kPixelAspect, dy = py - circle.y;
    return dx * dx + dy * dy <= circle.radius * circle.radius;
}

// The disc's red at a brightness, between its two nearest reds.
Sample DiscRed(const Palette& palette, double brightness) {
    double rank = brightness * (kDiscRedCount - 1);
    int darker = static_cast<int>(std::floor(rank));
    int lighter = std::min(darker + 1, kDiscRedCount - 1);
    double t = rank - darker;
    Sample low = Opaque(palette[DiscRedEntry(darker)]);
    Sample high = Opaque(palette[DiscRedEntry(lighter)]);
    return {low.r + (high.r - low.r) * t, low.g + (high.g - low.g) * t,
            low.b + (high.b - low.b) * t, 1};
}

// What the title's disc shows at a point in the title's pixel units.
Sample DiscAt(const Palette& palette, double px, double py) {
    if (!Inside(RedDisc(), px, py)) {
        return {};
    }
    if (Inside(BlackDisc(), px, py)) {
        return Opaque(palette[InsideEmblem(px, py) ? kEmblemYellow : kOpaqueBlack]);
    }
    return DiscRed(palette, DiscBrightness(px, py));
}

uint8_t Level(double value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

RgbaImage DrawIcon(int size) {
    const Palette palette = MakePalette();
    const Circle disc = RedDisc();
    // An icon's pixels are square: one is this many title rows tall and
    // kPixelAspect times as many title columns wide.
    const double titleRows = 2 * disc.radius / (kDiscShare * size);
    const double titleColumns = titleRows * kPixelAspect;
    const double left = disc.x - titleColumns * size / 2, top = disc.y - titleRows * size / 2;
    RgbaImage icon{size, size, std::vector<uint8_t>(static_cast<size_t>(size * size) * 4)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Colours are summed weighted by coverage, so a partly covered
            // edge keeps the disc's own colour at a lower opacity.
            Sample sum;
            for (int j = 0; j < kSamplesPerAxis; ++j) {
                for (int i = 0; i < kSamplesPerAxis; ++i) {
                    Sample s =
                        DiscAt(palette, left + (x + (i + 0.5) / kSamplesPerAxis) * titleColumns,
                               top + (y + (j + 0.5) / kSamplesPerAxis) * titleRows);
                    sum = {sum.r + s.r * s.a, sum.g + s.g * s.a, sum.b + s.b * s.a, sum.a + s.a};
                }
            }
            uint8_t* pixel = &icon.rgba[(static_cast<size_t>(y) * size + x) * 4];
            if (sum.a > 0) {
                pixel[0] = Level(sum.r / sum.a);
                pixel[1] = Level(sum.g / sum.a);
                pixel[2] = Level(sum.b / sum.a);
            }
            pixel[3] = Level(255 * sum.a / (kSamplesPerAxis * kSamplesPerAxis));
        }
    }
    return icon;
}

}  // namespace art
