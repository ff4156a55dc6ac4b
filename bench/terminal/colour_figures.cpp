// The picture's colours in 256-colour terminals, before and after the
// perceived choice and its dither: the mean colour error (of 255, over the
// three channels) of the half-block samples of a 160 x 60 terminal against
// the same samples in 24-bit colour, on the title's shapes and on the clouds,
// sample by sample and as seen from afar (4 x 4 samples blurred together as
// light mixes, as the eye does from a step back), and that blur's difference
// as the eye tells colours apart (Oklab distance x 100; about 1 is the least
// seen side by side).
//
//   build/bin/duskhorizon-colour-figures [FRAME]     (frame 60 unless told)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "animation_frames.h"
#include "app/program.h"
#include "artwork/artwork.h"
#include "artwork/run_coding.h"
#include "platform/bare_terminal/standard_dither.h"
#include "platform/bare_terminal/terminal_picture.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"

namespace {

constexpr int Columns = 160, Rows = 60, SamplesDown = 2 * Rows;

double Light(uint8_t level) {
    double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double Level(double light) {
    return 255 * (light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055);
}

Rgb Sample(const std::vector<CellColours>& cells, int x, int y) {
    const CellColours& cell = cells[static_cast<size_t>(y / 2) * Columns + x];
    return y % 2 == 0 ? cell.top : cell.bottom;
}

struct Error {
    double sum = 0;
    long count = 0;
    double Mean() const { return count ? sum / count : 0; }
};

// Sample by sample, and blurred over 4 x 4 samples; for the title (its
// shapes cover the sample's middle) and the clouds.
struct Errors {
    Error title, clouds, titleFar, cloudsFar;
    Error titleSeen, cloudsSeen;  // afar, as the eye tells colours apart (Oklab, x 100)
};

Errors Measure(const std::vector<CellColours>& exact, const std::vector<CellColours>& shown,
               const std::vector<uint8_t>& picture) {
    auto inTitle = [&](int x, int y) {
        int px = (2 * x + 1) * ScreenWidth / (2 * Columns);
        int py = (2 * y + 1) * ScreenHeight / (2 * SamplesDown);
        return picture[py * ScreenWidth + px] != 0;
    };
    Errors errors;
    for (int y = 0; y < SamplesDown; ++y) {
        for (int x = 0; x < Columns; ++x) {
            Rgb a = Sample(exact, x, y), b = Sample(shown, x, y);
            double e = (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) / 3.0;
            Error& into = inTitle(x, y) ? errors.title : errors.clouds;
            into.sum += e;
            ++into.count;
        }
    }
    for (int y = 0; y + 4 <= SamplesDown; y += 4) {
        for (int x = 0; x + 4 <= Columns; x += 4) {
            double mixed[2][3] = {};
            int title = 0;
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 4; ++dx) {
                    title += inTitle(x + dx, y + dy);
                    int i = 0;
                    for (const std::vector<CellColours>* cells : {&exact, &shown}) {
                        Rgb c = Sample(*cells, x + dx, y + dy);
                        mixed[i][0] += Light(c.r) / 16;
                        mixed[i][1] += Light(c.g) / 16;
                        mixed[i][2] += Light(c.b) / 16;
                        ++i;
                    }
                }
            }
            if (title != 0 && title != 16) {
                continue;  // an edge: neither
            }
            double e = 0;
            Rgb seen[2];
            for (int i = 0; i < 2; ++i) {
                seen[i] = {static_cast<uint8_t>(std::lround(Level(mixed[i][0]))),
                           static_cast<uint8_t>(std::lround(Level(mixed[i][1]))),
                           static_cast<uint8_t>(std::lround(Level(mixed[i][2])))};
            }
            for (int channel = 0; channel < 3; ++channel) {
                e += std::abs(Level(mixed[0][channel]) - Level(mixed[1][channel])) / 3;
            }
            Error& into = title == 16 ? errors.titleFar : errors.cloudsFar;
            into.sum += e;
            ++into.count;
            Error& seenInto = title == 16 ? errors.titleSeen : errors.cloudsSeen;
            seenInto.sum += 100 * PerceivedDifference(seen[0], seen[1]);
            ++seenInto.count;
        }
    }
    return errors;
}

}  // namespace

int main(int argc, char** argv) {
    int wanted = argc > 1 ? std::atoi(argv[1]) : 60;
    std::vector<AnimationFrame> frames = AnimationFrames(wanted + 1);
    if (wanted < 0 || static_cast<size_t>(wanted) >= frames.size()) {
        std::fprintf(stderr, "no frame %d\n", wanted);
        return 1;
    }
    const std::vector<uint8_t>& screen = frames[static_cast<size_t>(wanted)].screen;
    const std::vector<uint8_t>& dac = frames[static_cast<size_t>(wanted)].dac;
    std::vector<uint8_t> picture(ScreenWidth * ScreenHeight);
    DecodeRuns(PictureRuns, PictureRunCount, picture.data());

    TerminalPicture cells;
    cells.Resize(Columns, Rows);
    std::vector<CellColours> exact, nearest, dithered;
    cells.Render(screen.data(), dac.data(), exact);
    nearest = dithered = exact;
    KeepToStandardColours(nearest);
    DitherToStandardColours(dithered, Columns);
    std::printf("frame %d, %d x %d cells: mean colour error of 255 against 24-bit colour\n", wanted,
                Columns, Rows);
    std::printf("%-34s %8s %8s %12s %12s %12s %12s\n", "", "title", "clouds", "title, afar",
                "clouds, afar", "title, seen", "clouds, seen");
    for (auto [name, shown] : {std::pair{"nearest by RGB distance (before)", &nearest},
                               std::pair{"perceived nearest, dithered", &dithered}}) {
        Errors e = Measure(exact, *shown, picture);
        std::printf("%-34s %8.1f %8.1f %12.1f %12.1f %12.2f %12.2f\n", name, e.title.Mean(),
                    e.clouds.Mean(), e.titleFar.Mean(), e.cloudsFar.Mean(), e.titleSeen.Mean(),
                    e.cloudsSeen.Mean());
    }
    return 0;
}
