// The capture tool's command line: the input, split at its NUL bytes, is the
// arguments after the tool's name. Nothing fails; a command line that parses
// gives options within the ranges the usage promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <algorithm>
#include <cmath>

#include "capture_options.h"
#include "fuzz_check.h"
#include "platform/shared/vga_colour.h"

namespace {

constexpr long long LargestFrame = 1 << 30;
constexpr int32_t LargestPool = 655360;  // conventional memory, all of it

bool IsFrame(long long frame, long long low) {
    return frame >= low && frame <= LargestFrame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments{"duskhorizon-capture"};
    if (size > 0) {
        arguments.emplace_back();
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                arguments.emplace_back();
            } else {
                arguments.back() += static_cast<char>(data[i]);
            }
        }
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(static_cast<int>(arguments.size()), argv.data(), options, error)) {
        FuzzCheck(!error.empty());
        return 0;
    }
    FuzzCheck(options.script.poolBytes >= 0 && options.script.poolBytes <= LargestPool);
    for (const HeadlessScript::TimedKey& key : options.script.keys) {
        FuzzCheck(IsFrame(key.frame, 0));
    }
    for (int frame : options.script.breaks) {
        FuzzCheck(IsFrame(frame, 0));
    }
    // Every run has an end: the one asked for, or 30 s after the last thing
    // the script does.
    int lastScripted = 0;
    for (const HeadlessScript::TimedKey& key : options.script.keys) {
        lastScripted = std::max(lastScripted, key.frame);
    }
    for (int frame : options.script.breaks) {
        lastScripted = std::max(lastScripted, frame);
    }
    long long defaultEnd =
        lastScripted + static_cast<long long>(std::ceil(DefaultLimitSeconds * VgaRefreshHz));
    FuzzCheck(options.defaultLimit ? options.script.framesMax == defaultEnd
                                   : IsFrame(options.script.framesMax, 1));
    for (const PngRequest& png : options.pngs) {
        FuzzCheck(IsFrame(png.frame, 1) && !png.path.empty());
    }
    for (const PngAtTimeRequest& png : options.pngsAtTime) {
        FuzzCheck(png.milliseconds >= 0 && png.milliseconds <= LargestFrame && !png.path.empty());
    }
    FuzzCheck(options.aspect == Aspect::SquarePixels || options.aspect == Aspect::FourByThree);
    return 0;
}
