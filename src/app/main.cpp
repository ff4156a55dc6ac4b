// duskhorizon: the title intro on the best machine this host offers.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/program.h"
#include "app/version.h"
#include "platform/chooser/choose_machine.h"
#include "platform/core/machine.h"

namespace {

constexpr char Usage[] =
    "Usage: duskhorizon [--help | --version]\n"
    "\n"
    "Dusk Horizon re-creates a DOS title intro: a 320 x 200 picture in 256 colours\n"
    "over drifting sunset clouds, then a farewell screen left in the terminal.\n"
    "\n"
    "  any key     fades the clouds and ends the intro\n"
    "  Alt+Enter   full screen on and off (in the window)\n"
    "  Ctrl+C      ends it at once\n"
    "\n"
    "It opens a window where a desktop is reachable (DISPLAY, or WAYLAND_DISPLAY\n"
    "with XDG_RUNTIME_DIR), and draws in the terminal itself otherwise. To draw\n"
    "in the terminal on a desktop, name a video driver that opens no window:\n"
    "  SDL_VIDEODRIVER=dummy duskhorizon\n"
    "\n"
    "  --help      show this and end\n"
    "  --version   show the version and end\n";

// Every other argument is ignored, as the intro always ignored its command
// line; of these two the first one given counts.
const char* InformationAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) {
            return argv[i];
        }
    }
    return nullptr;
}

// False where the answer could not be written (a full disk, a closed
// output): then it has been said on standard error.
bool PrintInformation(const char* asked) {
    if (std::strcmp(asked, "--help") == 0) {
        std::fputs(Usage, stdout);
    } else {
        std::printf("duskhorizon %s\n", ProgramVersion);
    }
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return true;
    }
    std::fprintf(stderr, "duskhorizon: %s could not be written: %s\n", asked, std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Asked before any machine is chosen: no window opens, the terminal's
    // modes stay untouched.
    if (const char* asked = InformationAsked(argc, argv)) {
        return PrintInformation(asked) ? 0 : 1;
    }
    std::unique_ptr<Machine> machine = ChooseMachine();
    return RunProgram(*machine, ShippedPoolBytes, MainRoutine);
}
