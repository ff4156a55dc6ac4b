/*
 * Turns the command line into a CaptureOptions in one pass from left to right, then gives the run
 * a frame limit if none was asked for. Small parsers check a value's text and report failure
 * through their result, and the main loop stores what they accept. A value that fails its parser
 * falls through to one shared error branch. Keys and breaks collect in the script in the order
 * given, and the limit is worked out from them last.
 */
#include "capture_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/shared/vga_colour.h"

const char* const CaptureUsage =
    "usage: duskhorizon-capture [options]\n"
    "  --pool-bytes N     memory pool size (default: the shipped program's)\n"
    "  --no-vga           the display refuses mode 13h\n"
    "  --key F:KEY        queue KEY right after the F-th whole-screen write (0: before the\n"
    "                     start); KEY is a printable character or enter, esc, space, tab,\n"
    "                     backspace, left, right, up, down, home, end, pgup, pgdn, ins, del,\n"
    "                     f1 to f12 (the program never reads f11 and f12), or pause: the\n"
    "                     Pause key, which holds the program (no writes, the screen\n"
    "                     still) until the script's next key, which is swallowed\n"
    "  --break-at F       Ctrl-Break at the same point\n"
    "  --frames-max N     end the run (exit 3) after the N-th whole-screen write; without\n"
    "                     it, a run still going 30 s after the last key or break is ended\n"
    "  --trace FILE       JSON Lines trace of every platform call\n"
    "  --png F:FILE       the screen as the F-th whole-screen write shows it for its\n"
    "                     refresh, in its own colours; past the animation's end, the text\n"
    "                     screen the run ends on (repeatable)\n"
    "  --png-at MS:FILE   the screen shown MS milliseconds after mode 13h came on, each\n"
    "                     frame shown for one refresh, the hold and the wipe their real\n"
    "                     length, then the text screen for 2 s: the clock of the GIF\n"
    "                     (repeatable)\n"
    "  --gif FILE         animated GIF of the whole run, to the text screen held 2 s,\n"
    "                     about 50 frames a second, chosen by the clock; 640 wide, mode\n"
    "                     13h's columns twice, text cells 8 pixels wide\n"
    "  --aspect A         square (the default): 320 x 200, graphics memory's own pixels,\n"
    "                     and 720 x 400 in text mode, the GIF 640 x 400; 4:3: as a VGA\n"
    "                     monitor shows it, PNGs at 960 x 720 drawn by the window's\n"
    "                     scaler, the GIF at 640 x 480 in the screen's own colours, each\n"
    "                     row the nearest one\n"
    "  --dump-artwork DIR write the embedded blocks as compiled in, then exit\n"
    "  --help             this text, then exit\n";

namespace {

// The whole text must be one decimal number within low and high, both included. from_chars stops
// at the first character it can't use, so "12x" leaves the end short of the text and is refused,
// as are empty text, a leading blank and a plus sign. The value may have been written even when
// the answer is false.
bool ParseNumber(std::string_view text, long long low, long long high, long long& value) {
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

// "N:REST": a frame or a moment, and what follows the first colon.
bool SplitNumber(std::string_view text, int& number, std::string_view& rest) {
    // Splitting at the first colon leaves later ones to the rest: "5:a:b.png" gives 5 and
    // "a:b.png", and "0::" names the colon key.
    size_t colon = text.find(':');
    long long parsed = 0;
    if (colon == std::string_view::npos ||
        !ParseNumber(text.substr(0, colon), 0, 1 << 30, parsed)) {
        return false;
    }
    // Lossless, since the number was held to 0 to 2^30.
    number = static_cast<int>(parsed);
    rest = text.substr(colon + 1);
    return true;
}

std::optional<BiosKey> ParseKey(std::string_view name) {
    // A single character stands for itself; anything else, empty text included, is looked up as a
    // key name.
    if (name.size() == 1) {
        return KeyForCharacter(name[0]);
    }
    return KeyForName(name);
}

std::optional<Aspect> ParseAspect(std::string_view name) {
    if (name == "square") {
        return Aspect::SquarePixels;
    }
    if (name == "4:3") {
        return Aspect::FourByThree;
    }
    return std::nullopt;
}

// Without --frames-max, the run may go on for DefaultLimitSeconds after
// the last thing the script does.
void LimitTheRun(CaptureOptions& options) {
    // --frames-max takes nothing below 1, so a positive value is a limit already set and stays.
    if (options.script.framesMax > 0) {
        return;
    }
    // Keys and breaks may come in any order, so the latest frame has to be searched for: keys at
    // 100 and 40 with a break at 250 give 250. With neither, the limit counts from the start.
    int lastScripted = 0;
    for (const HeadlessScript::TimedKey& key : options.script.keys) {
        lastScripted = std::max(lastScripted, key.frame);
    }
    for (int frame : options.script.breaks) {
        lastScripted = std::max(lastScripted, frame);
    }
    // Rounded up, so that the limit is never shorter than the promised seconds.
    options.script.framesMax =
        lastScripted + static_cast<int>(std::ceil(DefaultLimitSeconds * VgaRefreshHz));
    options.defaultLimit = true;
}

}  // namespace

// On failure, options keeps whatever was stored before the bad argument, so callers must not use
// it then.
bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        // Options without a value come before the check for a following argument, so they can
        // stand last.
        if (option == "--no-vga") {
            options.script.vga = false;
            continue;
        }
        if (option == "--help") {
            // Parsing goes on, so a bad option after --help is still an error.
            options.help = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "unknown option or missing value: " + std::string(option);
            return false;
        }
        // Whatever follows is the value, even if it looks like an option: "--trace --gif" traces
        // to a file named "--gif".
        std::string_view value = argv[++i];
        // An empty path means "not asked for" to the code that reads these options, so one given
        // explicitly is refused here.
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
        } else if (option == "--key" && SplitNumber(value, frame, rest) && ParseKey(rest)) {
            // The condition has already parsed this key successfully, so the optional holds a
            // value.
            options.script.keys.push_back({frame, *ParseKey(rest)});
        } else if (option == "--break-at" && ParseNumber(value, 0, 1 << 30, number)) {
            options.script.breaks.push_back(static_cast<int>(number));
        } else if (option == "--frames-max" && ParseNumber(value, 1, 1 << 30, number)) {
            options.script.framesMax = static_cast<int>(number);
        } else if (option == "--trace") {
            options.tracePath = value;
        } else if (option == "--gif") {
            options.gifPath = value;
        } else if (option == "--png" && SplitNumber(value, frame, rest) && frame > 0 &&
                   !rest.empty()) {
            // Writes count from 1, so frame 0 has no picture, whereas --key takes 0 for a key
            // queued before the start.
            options.pngs.push_back({frame, std::string(rest)});
        } else if (option == "--png-at" && SplitNumber(value, frame, rest) && !rest.empty()) {
            // Here frame holds milliseconds, and 0 is allowed: the moment the clock starts.
            options.pngsAtTime.push_back({frame, std::string(rest)});
        } else if (option == "--aspect" && ParseAspect(value)) {
            options.aspect = *ParseAspect(value);
        } else if (option == "--dump-artwork") {
            options.dumpArtwork = value;
        } else {
            // Reached by unknown options and by known ones whose value was refused.
            error = "bad option: " + std::string(option) + " " + std::string(value);
            return false;
        }
    }
    // Must wait for the whole command line, as --frames-max or a later key may follow any other
    // option.
    LimitTheRun(options);
    return true;
}
