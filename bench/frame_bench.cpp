// The cost of a frame, side by side with a plain memcpy of the same bytes.
//
//   build/bin/duskhorizon-bench
//
// Prints Google Benchmark's table, then the ratios against the memcpy of
// 3 x 64,000 bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "app/program.h"
#include "artwork/artwork.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"

namespace {

benchmark::State* running = nullptr;

void BM_MemcpyThreeScreens(benchmark::State& state) {
    std::vector<uint8_t> from(3 * PixelBufferBytes, 1);
    std::vector<uint8_t> to(3 * PixelBufferBytes);
    for (auto _ : state) {
        for (int screen = 0; screen < 3; ++screen) {
            std::memcpy(to.data() + screen * PixelBufferBytes,
                        from.data() + screen * PixelBufferBytes, PixelBufferBytes);
        }
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyThreeScreens)->Repetitions(5)->ReportAggregatesOnly(true);

// ScrollBands, ComposeFrame and the copy to graphics memory, on the embedded
// artwork, inside the program as it runs on the headless machine.
void FrameWorkBody() {
    StartUp();
    for (auto _ : *running) {
        ScrollBands();
        ComposeFrame();
        GraphicsWrite(0, WorkBuffer, PixelBufferBytes);
    }
}

void BM_FrameWork(benchmark::State& state) {
    running = &state;
    RunHeadless(HeadlessScript{}, FrameWorkBody);
}
BENCHMARK(BM_FrameWork)->Repetitions(5)->ReportAggregatesOnly(true);

// The whole unpaced frame loop: pulse, key poll and, after the key, the fade.
constexpr int KeyFrame = 500;
constexpr int LoopFrames = KeyFrame + 11;

void FrameLoopBody() {
    StartUp();
    RunFrames();
}

void BM_FrameLoop(benchmark::State& state) {
    HeadlessScript script;
    script.keys = {{KeyFrame, BiosKey{'a', 0x1E}}};
    for (auto _ : state) {
        RunHeadless(script, FrameLoopBody);
    }
    state.counters["frames_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * LoopFrames, benchmark::Counter::kIsRate);
    state.counters["frames"] = LoopFrames;
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMillisecond);

// Collects each benchmark's time per iteration (the median where it runs
// repeatedly, since the machine is shared) to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
            if (median || (single && !medians.count(name))) {
                seconds[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
            if (median) {
                medians.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double memcpy = reporter.seconds["BM_MemcpyThreeScreens"];
    if (memcpy > 0 && reporter.seconds.count("BM_FrameWork")) {
        std::printf("\nframe work / memcpy of 3 x 64,000 bytes: %.2f\n",
                    reporter.seconds["BM_FrameWork"] / memcpy);
    }
    if (memcpy > 0 && reporter.seconds.count("BM_FrameLoop")) {
        double frame = reporter.seconds["BM_FrameLoop"] / LoopFrames;
        std::printf("unpaced frame loop: %.0f frames per second, %.2f x the memcpy per frame\n",
                    1.0 / frame, frame / memcpy);
    }
    double window = reporter.seconds["BM_MemcpyWindow960x720"];
    if (window > 0 && reporter.seconds.count("BM_WindowScaleTo960x720")) {
        std::printf("window scaling at 960 x 720 / memcpy of its pixels: %.2f\n",
                    reporter.seconds["BM_WindowScaleTo960x720"] / window);
    }
    benchmark::Shutdown();
    return 0;
}
