// duskhorizon: the title intro on the best machine this host offers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/program.h"
#include "app/version.h"
#include "platform/chooser/choose_machine.h"
#include "platform/core/machine.h"

namespace {

constexpr char Usage[] =
    "Usage: duskhorizon [--fullscreen] [--window | --terminal]\n"
    "       duskhorizon -h | --help | --version\n"
    "\n"
    "Dusk Horizon re-creates a DOS title intro: a 320 x 200 picture in 256 colours\n"
    "over drifting sunset clouds, then a farewell screen left in the terminal.\n"
    "\n"
    "  any key         fades the clouds and ends the intro\n"
    "  Pause           holds it, as on a PC, until the next key\n"
    "  Alt+Enter, F11  full screen on and off (in the window)\n"
    "  Ctrl+C          ends it at once\n"
    "\n";

// After how this host chooses its display.
constexpr char Options[] =
    "\n"
    "  --fullscreen  start the window in full screen\n"
    "  --window      open a window or say why not; never draw in the terminal\n"
    "  --terminal    draw in the terminal, even on a desktop, or say why not\n"
    "  -h, --help    show this and end\n"
    "  --version     show the version and end\n";

constexpr char UsageHint[] = "Try 'duskhorizon --help' for more information.\n";

enum class Asked { Run, Help, Version, Mistaken };

struct CommandLine {
    Asked asked = Asked::Run;
    DisplayChoice choice;
};

// The host's options, as ports of DOS programs have them; the intro itself
// still reads nothing. Words that are no options are ignored, as the intro
// always ignored its command line, and so is all after "--". An unknown
// option is a mistake, said in one line; of --help and --version the first
// one given counts.
CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    std::optional<Asked> information;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--") == 0) {
            break;
        }
        if (word[0] != '-' || word[1] == '\0') {
            continue;
        }
        if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) {
            information = information.value_or(Asked::Help);
        } else if (std::strcmp(word, "--version") == 0) {
            information = information.value_or(Asked::Version);
        } else if (std::strcmp(word, "--fullscreen") == 0) {
            line.choice.fullScreen = true;
        } else if (std::strcmp(word, "--window") == 0) {
            line.choice.display = DisplayChoice::Display::Window;
        } else if (std::strcmp(word, "--terminal") == 0) {
            line.choice.display = DisplayChoice::Display::Terminal;
        } else {
            std::fprintf(stderr, "duskhorizon: unknown option '%s'\n%s", word, UsageHint);
            line.asked = Asked::Mistaken;
            return line;
        }
    }
    line.asked = information.value_or(Asked::Run);
    return line;
}

// 0 once the answer to `asked` is written; 1 where it could not be (a full
// disk, a closed output), said on standard error: an answer nobody got is
// no success.
int Answered(const char* asked) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return 0;
    }
    std::fprintf(stderr, "duskhorizon: %s could not be written: %s\n", asked, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line = ReadCommandLine(argc, argv);
    // Answered before any machine is chosen: no window opens, the
    // terminal's modes stay untouched.
    switch (line.asked) {
        case Asked::Help:
            std::fputs(Usage, stdout);
            std::fputs(HowTheDisplayIsChosen, stdout);
            std::fputs(Options, stdout);
            return Answered("--help");
        case Asked::Version:
            std::printf("duskhorizon %s\n", ProgramVersion);
            return Answered("--version");
        case Asked::Mistaken:
            return 2;
        case Asked::Run:
            break;
    }
    std::unique_ptr<Machine> machine = ChooseMachine(line.choice);
    return RunProgram(*machine, ShippedPoolBytes, MainRoutine);
}
