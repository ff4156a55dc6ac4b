#include "standard_dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/shared/standard_colours.h"
#include "platform/shared/vga_colour.h"

namespace {

// Colours as light, and as Oklab has them (Björn Ottosson's transform).
struct Linear {
    float r, g, b;
};
struct Lab {
    float l, a, b;
};

const std::array<float, 256>& LinearLevels() {
    static const std::array<float, 256> levels = [] {
        std::array<float, 256> table{};
        for (int level = 0; level < 256; ++level) {
            double v = level / 255.0;
            table[level] =
                static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return table;
    }();
    return levels;
}

Linear ToLinear(Rgb colour) {
    const std::array<float, 256>& levels = LinearLevels();
    return {levels[colour.r], levels[colour.g], levels[colour.b]};
}

Lab ToLab(Linear c) {
    float l = std::cbrt(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
    float m = std::cbrt(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
    float s = std::cbrt(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// `chroma` weighs the difference in hue and colourfulness against that in
// lightness.
float SquaredDistance(const Lab& x, const Lab& y, float chroma = 1) {
    return (x.l - y.l) * (x.l - y.l) +
           chroma * ((x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b));
}

constexpr int FirstStandard = 16;
constexpr int StandardCount = 240;
constexpr int TextColourCount = 16;

// The colours a picture may take, as light and as the eye sees them.
struct Candidate {
    Rgb colour;
    Linear linear;
    Lab lab;
};

std::vector<Candidate> CandidatesOf(int count, Rgb (*colourOf)(int)) {
    std::vector<Candidate> built;
    for (int i = 0; i < count; ++i) {
        Rgb colour = colourOf(i);
        Linear linear = ToLinear(colour);
        built.push_back({colour, linear, ToLab(linear)});
    }
    return built;
}

const std::vector<Candidate>& Standards() {
    static const std::vector<Candidate> table =
        CandidatesOf(StandardCount, [](int i) { return StandardColour(FirstStandard + i); });
    return table;
}

const std::vector<Candidate>& TextColours() {
    static const std::vector<Candidate> table = CandidatesOf(TextColourCount, TextColourRgb);
    return table;
}

// The ordered pattern: a sample takes the second colour where its threshold
// here is below the second colour's share, in sixteenths.
constexpr uint8_t Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr int Shares = 16;

// For one colour: the nearest standard colour, the one mixed in with it, and
// that one's share of the mix (0: the nearest alone).
struct Choice {
    uint8_t nearest, second, share;
};

// A partner farther from the colour than this many times the nearest's
// distance would show as a speckle of another colour, however little of it
// is mixed in; but where the nearest is very near, its neighbours in the
// cube or the grey ramp (some 0.03 to 0.08 apart) still may be.
constexpr float FarthestPartner = 2.5f;
constexpr float FarthestNeighbour = 0.08f;

// How a set of candidates is weighed. In the 16 text colours, so few and
// far apart, the nearest by lightness is often of another hue (cyan for a
// mid grey, light grey for gold): hue and colourfulness weigh four times
// as much there. And a mix that comes only a little nearer than the
// nearest alone is a speckle of a far colour: it must come nearer by a
// fifth (as a distance) to be drawn.
struct Weighing {
    float chroma;
    float mixGain;
};
constexpr Weighing StandardWeighing{1.0f, 1.0f};
constexpr Weighing TextColourWeighing{4.0f, 0.8f};

Choice Choose(Rgb colour, const std::vector<Candidate>& standards, const Weighing& weighing) {
    Linear light = ToLinear(colour);
    Lab lab = ToLab(light);
    const int count = static_cast<int>(standards.size());
    std::array<float, StandardCount> distances;
    int nearest = 0;
    for (int i = 0; i < count; ++i) {
        distances[i] = SquaredDistance(lab, standards[i].lab, weighing.chroma);
        if (distances[i] < distances[nearest]) {
            nearest = i;
        }
    }
    // The partner: the standard colour near it that, mixed with the nearest
    // as light mixes in the shares the pattern has (never more than half),
    // looks nearest of all. The second nearest alone is often on the same
    // side of the colour as the nearest (two greys beside a dull purple),
    // which no mix of them helps.
    const Linear& a = standards[nearest].linear;
    Choice choice{static_cast<uint8_t>(nearest), static_cast<uint8_t>(nearest), 0};
    float best = distances[nearest] * weighing.mixGain * weighing.mixGain;
    float farthest = std::max(FarthestPartner * FarthestPartner * distances[nearest],
                              FarthestNeighbour * FarthestNeighbour);
    for (int i = 0; i < count; ++i) {
        if (i == nearest || distances[i] > farthest) {
            continue;
        }
        const Linear& b = standards[i].linear;
        Linear along{b.r - a.r, b.g - a.g, b.b - a.b};
        float length = along.r * along.r + along.g * along.g + along.b * along.b;
        if (length <= 0) {
            continue;
        }
        float t =
            ((light.r - a.r) * along.r + (light.g - a.g) * along.g + (light.b - a.b) * along.b) /
            length;
        int share = static_cast<int>(std::lround(std::clamp(t, 0.0f, 0.5f) * Shares));
        if (share == 0) {
            continue;
        }
        float f = static_cast<float>(share) / Shares;
        float distance = SquaredDistance(
            lab, ToLab({a.r + f * along.r, a.g + f * along.g, a.b + f * along.b}), weighing.chroma);
        if (distance < best) {
            best = distance;
            choice.second = static_cast<uint8_t>(i);
            choice.share = static_cast<uint8_t>(share);
        }
    }
    return choice;
}

// A frame's samples, blends of its pixels, have some ten thousand distinct
// colours, mostly the last frame's: the choices are remembered, by colour,
// in a table of a megabyte for each set of candidates.
class RememberedChoices {
  public:
    RememberedChoices(const std::vector<Candidate>& candidates, const Weighing& weighing)
        : candidates_(candidates), weighing_(weighing), slots_(size_t{1} << SlotBits) {}

    const Choice& For(Rgb colour) {
        uint32_t packed = uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
        Slot& slot = slots_[(packed * 2654435761u) >> (32 - SlotBits)];
        if (slot.colour != packed) {
            slot = {packed, Choose(colour, candidates_, weighing_)};
        }
        return slot.choice;
    }

    // The colour the ordered pattern picks for `colour` at sample `x`, `y`.
    Rgb Dithered(Rgb colour, int x, int y) {
        const Choice& choice = For(colour);
        int pick = Bayer[y & 3][x & 3] < choice.share ? choice.second : choice.nearest;
        return candidates_[pick].colour;
    }

  private:
    struct Slot {
        uint32_t colour = 0xFFFFFFFF;  // no 24-bit colour is this
        Choice choice{};
    };
    static constexpr int SlotBits = 17;

    const std::vector<Candidate>& candidates_;
    Weighing weighing_;
    std::vector<Slot> slots_;
};

RememberedChoices& StandardChoices() {
    static RememberedChoices choices(Standards(), StandardWeighing);
    return choices;
}

RememberedChoices& TextColourChoices() {
    static RememberedChoices choices(TextColours(), TextColourWeighing);
    return choices;
}

void DitherCells(std::vector<CellColours>& cells, int columns, RememberedChoices& choices) {
    if (columns <= 0) {
        return;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        int x = static_cast<int>(i % static_cast<size_t>(columns));
        int y = 2 * static_cast<int>(i / static_cast<size_t>(columns));
        cells[i].top = choices.Dithered(cells[i].top, x, y);
        cells[i].bottom = choices.Dithered(cells[i].bottom, x, y + 1);
    }
}

}  // namespace

void DitherToStandardColours(std::vector<CellColours>& cells, int columns) {
    DitherCells(cells, columns, StandardChoices());
}

void DitherToTextColours(std::vector<CellColours>& cells, int columns) {
    DitherCells(cells, columns, TextColourChoices());
}

int PerceivedNearest256(Rgb colour) {
    return FirstStandard + StandardChoices().For(colour).nearest;
}

float PerceivedDifference(Rgb a, Rgb b) {
    return std::sqrt(SquaredDistance(ToLab(ToLinear(a)), ToLab(ToLinear(b))));
}
