// duskhorizon-throwing-program: the program's start-up and its frames on the
// bare-terminal machine, until a key is waiting; then the main routine
// throws, as a host library might in the middle of the animation. Nothing
// catches it: it goes on up past RunProgram and ends the process, which must
// still leave the terminal as it was found.
#include <memory>
#include <stdexcept>

#include "animation/animation.h"
#include "app/program.h"
#include "artwork/scene_buffers.h"
#include "platform/bare_terminal/bare_terminal_machine.h"
#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {

void ThrowingMain() {
    StartUp();
    while (!KeyWaiting()) {
        ScrollBands();
        ComposeFrame();
        GraphicsWrite(0, WorkBuffer, PixelBufferBytes);
    }
    throw std::runtime_error("injected");
}

}  // namespace

int main() {
    std::unique_ptr<Machine> machine = MakeBareTerminalMachine();
    return RunProgram(*machine, ShippedPoolBytes, ThrowingMain);
}
