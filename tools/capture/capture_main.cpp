// duskhorizon-capture: runs the real program on the headless machine with
// scripted keys, and writes what happened: a trace of every platform call,
// and what the console shows on standard output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "app/program.h"
#include "artwork/artwork.h"
#include "capture_options.h"
#include "platform/core/platform.h"
#include "platform/headless/headless_machine.h"
#include "platform/shared/console_text.h"
#include "recording.h"

namespace {

bool WriteFile(const std::string& path, const void* bytes, size_t count) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<bool>(out);
}

int DumpArtwork(const std::string& folder) {
    bool ok = WriteFile(folder + "/picture_runs.bin", PictureRuns,
                        static_cast<size_t>(PictureRunCount) * 2) &&
              WriteFile(folder + "/cloud_band.bin", CloudBand, CloudBandBytes) &&
              WriteFile(folder + "/palette.bin", PicturePalette, PicturePaletteBytes) &&
              WriteFile(folder + "/farewell.bin", FarewellScreen, FarewellScreenBytes);
    if (!ok) {
        std::fprintf(stderr, "duskhorizon-capture: cannot write into %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return 2;
    }
    return 0;
}

void ReportStop(const HeadlessResult& result) {
    if (result.stopped == HeadlessResult::FramesMaxReached) {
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
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "duskhorizon-capture: %s\n%s", error.c_str(), CaptureUsage);
        return 2;
    }
    if (!options.dumpArtwork.empty()) {
        return DumpArtwork(options.dumpArtwork);
    }

    Recording recording(options);
    options.script.observer = [&recording](const DisplayEvent& event) { recording.Observe(event); };
    options.script.trace = !options.tracePath.empty();
    HeadlessResult result = RunHeadless(options.script, MainRoutine);
    recording.Finish();
    ReportStop(result);

    std::string console =
        TextScreenAsPlainText(TextMemoryView(), ConsoleColumns(), ConsoleRows(), CursorRow());
    std::fwrite(console.data(), 1, console.size(), stdout);
    std::fflush(stdout);

    if (options.script.trace &&
        !WriteFile(options.tracePath, result.trace.data(), result.trace.size())) {
        std::fprintf(stderr, "duskhorizon-capture: cannot write %s\n", options.tracePath.c_str());
        return 2;
    }
    if (!recording.Save(error)) {
        std::fprintf(stderr, "duskhorizon-capture: %s\n", error.c_str());
        return 2;
    }
    return result.exitCode;
}
