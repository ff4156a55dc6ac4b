// duskhorizon-throwing-program [--exit]: the program's start-up and its
// frames on the bare-terminal machine, until a key is waiting; then the main
// routine throws, as a host library might in the middle of the animation.
// Nothing catches it: it goes on up past RunProgram and ends the process,
// which must still leave the terminal as it was found. With --exit it calls
// exit(7) instead, as a library that gives up ends the process (Xlib does),
// past every destructor.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "animation/animation.h"
#include "app/program.h"
#include "artwork/scene_buffers.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

bool exitInstead = false;

void ThrowingMain() {
    StartUp();
    while (!KeyWaiting()) {
        ScrollBands();
        ComposeFrame();
        GraphicsWrite(0, WorkBuffer, PixelBufferBytes);
    }
    if (exitInstead) {
        std::exit(7);
    }
    throw std::runtime_error("injected");
}

}  // namespace

int main(int argc, char** argv) {
    exitInstead = argc > 1 && std::strcmp(argv[1], "--exit") == 0;
    std::unique_ptr<Machine> machine = MakeBareTerminalMachine();
    return RunProgram(*machine, ShippedPoolBytes, ThrowingMain);
}
