// Drawing the screen into a window's pixels at 960 x 720 (a 1280 x 1024
// desktop's first window size): the desktop window's cost per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/core/platform.h"
#include "platform/scaler/screen_scaler.h"

namespace {

void BM_WindowScaleTo960x720(benchmark::State& state) {
    std::vector<uint8_t> screen(GraphicsMemoryBytes);
    for (size_t i = 0; i < screen.size(); ++i) {
        screen[i] = static_cast<uint8_t>(i * 7 + i / 320);
    }
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = static_cast<uint32_t>(i * 0x010305);
    }
    ScreenScaler scaler;
    scaler.Resize(960, 720);
    std::vector<uint32_t> window(960 * 720);
    for (auto _ : state) {
        scaler.Draw(screen.data(), palette, window.data(), 960);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WindowScaleTo960x720)->Unit(benchmark::kMicrosecond);

// The reference: copying the same 960 x 720 pixels.
void BM_MemcpyWindow960x720(benchmark::State& state) {
    std::vector<uint32_t> from(960 * 720, 7);
    std::vector<uint32_t> to(960 * 720);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyWindow960x720)->Unit(benchmark::kMicrosecond);

}  // namespace
