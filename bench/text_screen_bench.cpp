// Drawing text mode as a VGA shows it, once a refresh: the farewell screen
// and a screen full of glyphs in every colour, into its 720 x 400 pixels and
// then through the window's scaler at 960 x 720 (a 1280 x 1024 desktop's
// first window size).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "artwork/artwork.h"
#include "platform/scaler/screen_scaler.h"
#include "platform/text_screen/text_screen.h"

namespace {

// The farewell as the program leaves it: a cleared screen, the art, the
// cursor below it.
std::vector<uint8_t> FarewellTextMemory() {
    std::vector<uint8_t> text(80 * 25 * 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
    std::copy(FarewellScreen, FarewellScreen + FarewellScreenBytes, text.begin());
    return text;
}

// Every cell a glyph, every attribute, blinking ones among them.
std::vector<uint8_t> FullTextMemory() {
    std::vector<uint8_t> text(80 * 25 * 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = static_cast<uint8_t>(i / 2 * 7);
        text[i + 1] = static_cast<uint8_t>(i / 2 * 13);
    }
    return text;
}

void DrawEachRefresh(benchmark::State& state, const std::vector<uint8_t>& text) {
    std::vector<uint32_t> pixels(TextScreenWidth * TextScreenHeight);
    uint64_t refresh = 0;
    for (auto _ : state) {
        DrawTextScreen(text.data(), 1, 17, refresh++, pixels.data(), TextScreenWidth);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

void BM_TextScreenFarewell(benchmark::State& state) {
    DrawEachRefresh(state, FarewellTextMemory());
}
BENCHMARK(BM_TextScreenFarewell)->Unit(benchmark::kMicrosecond);

void BM_TextScreenFull(benchmark::State& state) {
    DrawEachRefresh(state, FullTextMemory());
}
BENCHMARK(BM_TextScreenFull)->Unit(benchmark::kMicrosecond);

// What the window does for a refresh of text mode.
void BM_TextScreenFarewellScaledTo960x720(benchmark::State& state) {
    std::vector<uint8_t> text = FarewellTextMemory();
    std::vector<uint32_t> pixels(TextScreenWidth * TextScreenHeight);
    ScreenScaler scaler(TextScreenWidth, TextScreenHeight);
    scaler.Resize(960, 720);
    std::vector<uint32_t> window(960 * 720);
    uint64_t refresh = 0;
    for (auto _ : state) {
        DrawTextScreen(text.data(), 1, 17, refresh++, pixels.data(), TextScreenWidth);
        scaler.Draw(pixels.data(), window.data(), 960);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextScreenFarewellScaledTo960x720)->Unit(benchmark::kMicrosecond);

}  // namespace
