#include "capture_options.h"

#include <charconv>
#include <string_view>

const char* const CaptureUsage =
    "usage: duskhorizon-capture [options]\n"
    "  --pool-bytes N     memory pool size (default: the shipped program's)\n"
    "  --no-vga           the display refuses mode 13h\n"
    "  --key F:KEY        queue KEY right after the F-th whole-screen write (0: before the\n"
    "                     start); KEY is a printable character or enter, esc, space, tab,\n"
    "                     backspace, left, right, up, down, home, end, pgup, pgdn, ins, del,\n"
    "                     f1 to f12\n"
    "  --break-at F       Ctrl-Break at the same point\n"
    "  --frames-max N     end the run (exit 3) after the N-th whole-screen write\n"
    "  --trace FILE       JSON Lines trace of every platform call\n"
    "  --png F:FILE       the screen right after the F-th whole-screen write (repeatable)\n"
    "  --gif FILE         animated GIF from mode 13h to the end of the wipe\n"
    "  --dump-artwork DIR write the embedded blocks as compiled in, then exit\n";

namespace {

bool ParseNumber(std::string_view text, long long low, long long high, long long& value) {
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

// "F:REST": a frame number and what follows the first colon.
bool SplitFrame(std::string_view text, int& frame, std::string_view& rest) {
    size_t colon = text.find(':');
    long long number = 0;
    if (colon == std::string_view::npos ||
        !ParseNumber(text.substr(0, colon), 0, 1 << 30, number)) {
        return false;
    }
    frame = static_cast<int>(number);
    rest = text.substr(colon + 1);
    return true;
}

std::optional<BiosKey> ParseKey(std::string_view name) {
    if (name.size() == 1) {
        return KeyForCharacter(name[0]);
    }
    return KeyForName(name);
}

}  // namespace

bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        if (option == "--no-vga") {
            options.script.vga = false;
            continue;
        }
        if (i + 1 >= argc) {
            error = "unknown option or missing value: " + std::string(option);
            return false;
        }
        std::string_view value = argv[++i];
        bool namesAFile = option == "--trace" || option == "--gif" || option == "--dump-artwork";
        if (namesAFile && value.empty()) {
            error = "an empty path for " + std::string(option);
            return false;
        }
        long long number = 0;
        int frame = 0;
        std::string_view rest;
        if (option == "--pool-bytes" && ParseNumber(value, 0, 655360, number)) {
            options.script.poolBytes = static_cast<int32_t>(number);
        } else if (option == "--key" && SplitFrame(value, frame, rest) && ParseKey(rest)) {
            options.script.keys.push_back({frame, *ParseKey(rest)});
        } else if (option == "--break-at" && ParseNumber(value, 0, 1 << 30, number)) {
            options.script.breaks.push_back(static_cast<int>(number));
        } else if (option == "--frames-max" && ParseNumber(value, 1, 1 << 30, number)) {
            options.script.framesMax = static_cast<int>(number);
        } else if (option == "--trace") {
            options.tracePath = value;
        } else if (option == "--gif") {
            options.gifPath = value;
        } else if (option == "--png" && SplitFrame(value, frame, rest) && frame > 0 &&
                   !rest.empty()) {
            options.pngs.push_back({frame, std::string(rest)});
        } else if (option == "--dump-artwork") {
            options.dumpArtwork = value;
        } else {
            error = "bad option: " + std::string(option) + " " + std::string(value);
            return false;
        }
    }
    return true;
}
