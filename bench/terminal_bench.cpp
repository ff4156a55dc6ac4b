// Drawing the animation in a 160 x 60 terminal: averaging the screen into
// half-block cells and the bytes for the cells that changed, frame after
// frame of the real animation; and the whole frame as a sixel image in the
// figures' terminal (bench/terminal/image_figures.sh).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation_frames.h"
#include "app/program.h"
#include "platform/bare_terminal/picture_encoder.h"
#include "platform/bare_terminal/standard_dither.h"
#include "platform/bare_terminal/terminal_picture.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"

namespace {

// The first 64 refreshes of the animation as the display shows them.
const std::vector<AnimationFrame>& FramesOfTheRun() {
    static const std::vector<AnimationFrame> frames = AnimationFrames(64);
    return frames;
}

void TerminalFrame(benchmark::State& state, bool trueColour) {
    const std::vector<AnimationFrame>& frames = FramesOfTheRun();
    TerminalPicture picture;
    picture.Resize(160, 60);
    std::vector<CellColours> shown, wanted;
    size_t frame = 0;
    long bytes = 0;
    for (auto _ : state) {
        const AnimationFrame& next = frames[frame++ % frames.size()];
        picture.Render(next.screen.data(), next.dac.data(), wanted);
        if (!trueColour) {
            DitherToStandardColours(wanted, 160);
        }
        std::string out =
            DrawChangedCells(shown, wanted, 160, 60,
                             trueColour ? PictureColours::TrueColour : PictureColours::Standard256);
        bytes += static_cast<long>(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void BM_Terminal160x60In256Colours(benchmark::State& state) {
    TerminalFrame(state, false);
}
void BM_Terminal160x60InTrueColour(benchmark::State& state) {
    TerminalFrame(state, true);
}
BENCHMARK(BM_Terminal160x60In256Colours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Terminal160x60InTrueColour)->Unit(benchmark::kMicrosecond);

// Cells of 7 x 15 pixels: 190 x 64 of them an image of 1281 x 942 pixels
// (the figures' terminal), 160 x 45 one of 903 x 660 (xterm's in the
// terminal figures).
void BM_SixelWholeFrame(benchmark::State& state) {
    const std::vector<AnimationFrame>& frames = FramesOfTheRun();
    std::unique_ptr<PictureEncoder> encoder =
        MakeSixelEncoder(MakeHalfBlockEncoder(PictureColours::TrueColour));
    const CellShape cell{7 * CellUnitsPerPixel, 15 * CellUnitsPerPixel};
    int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    size_t frame = 0;
    long bytes = 0;
    for (auto _ : state) {
        const AnimationFrame& next = frames[40 + frame++ % (frames.size() - 40)];
        encoder->Fit(columns, rows, cell);
        std::string out = encoder->Encode(next.screen.data(), next.dac.data());
        bytes += static_cast<long>(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SixelWholeFrame)->Args({190, 64})->Args({160, 45})->Unit(benchmark::kMillisecond);

}  // namespace
