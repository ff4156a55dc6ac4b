// duskhorizon-capture: runs the real program on the headless machine with
// scripted keys, and writes what happened: a trace of every platform call,
// and what the console shows on standard output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "artwork/artwork.h"
#include "capture_options.h"
#include "output_file.h"
#include "platform/core/console_text.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"
#include "recording.h"

namespace {

bool WriteFile(const std::string& path, const void* bytes, size_t count) {
    OutputFile file;
    if (file.Open(path)) {
        file.Write(bytes, count);
        if (file.Close()) {
            return true;
        }
    }
    std::fprintf(stderr, "duskhorizon-capture: %s\n", file.Problem().c_str());
    return false;
}

int DumpArtwork(const std::string& folder) {
    bool ok = WriteFile(folder + "/picture_runs.bin", PictureRuns,
                        static_cast<size_t>(PictureRunCount) * 2);
    ok = WriteFile(folder + "/cloud_band.bin", CloudBand, CloudBandBytes) && ok;
    ok = WriteFile(folder + "/palette.bin", PicturePalette, PicturePaletteBytes) && ok;
    ok = WriteFile(folder + "/farewell.bin", FarewellScreen, FarewellScreenBytes) && ok;
    return ok ? 0 : 2;
}

void ReportStop(const HeadlessResult& result, const CaptureOptions& options) {
    bool scripted = !options.script.keys.empty() || !options.script.breaks.empty();
    if (result.stopped == HeadlessResult::FramesMaxReached && options.defaultLimit) {
        std::fprintf(stderr,
                     "duskhorizon-capture: still running %d s after %s (%d frames), so stopped "
                     "there; --frames-max N sets another limit\n",
                     DefaultLimitSeconds,
                     scripted ? "the last key or break of the script" : "the start, with no key",
                     result.frames);
    } else if (result.stopped == HeadlessResult::FramesMaxReached) {
        std::fprintf(stderr, "duskhorizon-capture: still running after %d frames (--frames-max)\n",
                     result.frames);
    } else if (result.stopped == HeadlessResult::WaitsForAKeyNeverSent) {
        std::fprintf(stderr,
                     "duskhorizon-capture: the program waits for a keystroke that the script "
                     "never sends\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool outputWasClosed = TakeFreeStandardDescriptors();
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "duskhorizon-capture: %s\n%s", error.c_str(), CaptureUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureUsage, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
    if (!options.dumpArtwork.empty()) {
        return DumpArtwork(options.dumpArtwork);
    }

    // Every file is written as the run goes (the trace line by line, the GIF
    // frame by frame, each PNG when its frame comes), so that a run of any
    // length needs no more memory than a short one.
    OutputFile trace;
    if (!options.tracePath.empty()) {
        if (!trace.Open(options.tracePath)) {
            std::fprintf(stderr, "duskhorizon-capture: %s\n", trace.Problem().c_str());
            return 2;
        }
        options.script.traceSink = [&trace](std::string_view line) { trace.Write(line); };
    }
    Recording recording(options);
    if (recording.Records()) {
        options.script.observer = [&recording](const DisplayEvent& event) {
            recording.Observe(event);
        };
    }
    HeadlessResult result = RunHeadless(options.script, MainRoutine);
    ReportStop(result, options);

    // Problems are told once the run is over: the platform itself says nothing.
    std::vector<std::string> problems;
    OutputFile output;
    output.AdoptStandardOutput(outputWasClosed);
    output.Write(
        TextScreenAsPlainText(TextMemoryView(), ConsoleColumns(), ConsoleRows(), CursorRow()));
    if (!output.Close()) {
        problems.push_back(output.Problem());
    }
    if (trace.IsOpen() && !trace.Close()) {
        problems.push_back(trace.Problem());
    }
    recording.Finish(problems);
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "duskhorizon-capture: %s\n", problem.c_str());
    }
    return problems.empty() ? result.exitCode : 2;
}
